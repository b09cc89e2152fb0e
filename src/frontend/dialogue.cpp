#include "frontend/dialogue.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/scenario.h"
#include "frontend/report.h"
#include "frontend/session.h"
#include "textwin/keyboard.h"
#include "textwin/printf.h"
#include "textwin/windows.h"

namespace frontend {

namespace {

constexpr const char* kDecimal = ".1234567890";
constexpr const char* kDigits = "1234567890";
constexpr const char* kFallbackName = "korvelan.out";

// A reply counts when its first character is not the end, CR or LF.
bool ReplyGiven(const char* reply) {
    return reply[0] != '\0' && reply[0] != '\r' && reply[0] != '\n';
}

const char* Ask(textwin::TextWindow* w, int16_t mode, const char* allowed, int16_t length) {
    textwin::ReadLine(w, session::Reply, mode, allowed, length);
    return session::Reply;
}

// "%lf" into a double field; a reply that does not convert keeps the value.
void ConvertDouble(const char* reply, double& field) {
    if (!ReplyGiven(reply)) return;
    double value;
    if (std::sscanf(reply, "%lf", &value) == 1) field = value;
}

// "%d" into a 16-bit field: only the low 16 bits of the number are kept.
void ConvertInt16(const char* reply, int16_t& field) {
    int value;
    if (std::sscanf(reply, "%d", &value) == 1) field = engine::ToInt16(value);
}

void AskReportFile(textwin::TextWindow* w, engine::SamplingScenario& s) {
    s.OutputFileName = "KORVELAN.OUT";
    textwin::WindowPrintf(w, 1, "\n\n\tSpecify filename to save Output [%s] : ",
                          s.OutputFileName.c_str());
    const char* reply = Ask(w, 1, "", 9);
    s.OutputFileName = ReportFileName(ReplyGiven(reply) ? reply : "");
    textwin::WindowPrintf(w, 1, "\n\tThe KorVelan Output file is to be: %s\n",
                          s.OutputFileName.c_str());
    if (OpenReport(s.OutputFileName.c_str())) return;
    textwin::WindowPrintf(w, 1, "\tCannot write to Output filename : %s\n",
                          s.OutputFileName.c_str());
    if (OpenReport(kFallbackName)) {
        textwin::WindowPrintf(w, 1, "\t...using default Outfile name : korvelan.out\n");
        s.OutputFileName = kFallbackName;
    } else {
        textwin::WindowPrintf(w, 1, "\tCannot write to Output filename : korvelan.out\n");
    }
}

}  // namespace

std::string ReportFileName(const char* reply) {
    char word[16] = "KORVELAN.OUT";
    char scanned[16];
    // The reply holds at most 9 characters, so its first word fits.
    if (std::strlen(reply) < sizeof scanned && std::sscanf(reply, "%15s", scanned) == 1) {
        std::strcpy(word, scanned);
    }
    std::string base;
    for (const char* p = word; *p != '\0' && *p != '.' && *p != ' ' && base.size() < 8; ++p) {
        base += *p;
    }
    if (base.empty()) base = "KORVELAN";
    return base + ".out";
}

void DefineScenario() {
    using textwin::WindowPrintf;
    textwin::TextWindow* w = session::TitleWindow;
    engine::SamplingScenario& s = engine::Scenario();
    textwin::SelectWindow(w);
    textwin::ClearWindow(w);
    WindowPrintf(w, 1, "\n\n\tAt colon Prompts : ...simply press ENTER to get the [default].");
    if (!ReportOpen()) AskReportFile(w, s);

    WindowPrintf(w, 1, "\n\n\tWhat will be the MINIMUM Fraction Nonconforming for");
    WindowPrintf(w, 1, "\n\tany LOT ? (min=0.01;max=0.50) [%4.2lf] : ", s.Pmin);
    ConvertDouble(Ask(w, 6, kDecimal, 4), s.Pmin);
    engine::NormalisePmin(s);
    WindowPrintf(w, 1, "\n\n\tMinimum Fraction Nonconforming = %4.2lf.", s.Pmin);

    WindowPrintf(w, 1, "\n\n\tWhat will be the MAXIMUM Fraction Nonconforming for");
    WindowPrintf(w, 1, "\n\tany LOT ? (min=0.01;max=0.50) [%4.2lf] : ", s.Pmax);
    ConvertDouble(Ask(w, 6, kDecimal, 4), s.Pmax);
    engine::NormalisePmax(s);
    WindowPrintf(w, 1, "\n\n\tMaximum Fraction Nonconforming = %4.2lf.", s.Pmax);

    if (s.Pmax != s.Pmin) {
        WindowPrintf(w, 1, "\n\n\tFraction Nonconforming will cycle UP and DOWN between");
        WindowPrintf(w, 1, "\n\tPmax = %4.2lf", s.Pmax);
        WindowPrintf(w, 0, " and Pmin = %4.2lf", s.Pmin);
        WindowPrintf(w, 0, " following a regular,");
        WindowPrintf(w, 1, "\n\tsinusoidal pattern.  How many LOTS will be produced between");
        WindowPrintf(w, 1, "\n\tsuccessive Pmin and Pmax rates ? (min=0;max=49) [%d] : ",
                     s.LotsPerCycle);
        const char* reply = Ask(w, 6, kDigits, 3);
        if (ReplyGiven(reply)) ConvertInt16(reply, s.LotsPerCycle);
        engine::NormaliseLotsPerCycle(s);
        WindowPrintf(w, 1, "\n\n\tLots per Sinusoidal Cycle = %d.", s.LotsPerCycle + 1);
    } else {
        engine::NormaliseLotsPerCycle(s);
    }

    WindowPrintf(w, 1, "\n\n\tWhat will be the cost, K1, of inspecting one");
    WindowPrintf(w, 1, "\n\tunit ? (min=0.01;max=50) [%5.2lf] : ", s.K1);
    ConvertDouble(Ask(w, 6, kDecimal, 6), s.K1);
    engine::NormaliseK1(s);
    WindowPrintf(w, 1, "\n\n\tUnit Cost of Inspection, K1 = %5.2lf.", s.K1);

    WindowPrintf(w, 1, "\n\n\tWhat will be the cost, K2, of reworking one");
    WindowPrintf(w, 1, "\n\tnonconforming unit ? (min=0.01;max=500) [%6.2lf] : ", s.K2);
    ConvertDouble(Ask(w, 6, kDecimal, 7), s.K2);
    engine::NormaliseK2(s);
    WindowPrintf(w, 1, "\n\n\tUnit Cost of Rework, K2 = %6.2lf.", s.K2);

    WindowPrintf(w, 1, "\n\n\tWhat will be the lot size, N ?");
    WindowPrintf(w, 1, "\n\t(min=10;max=5000) [%4d] : ", s.LotSize);
    if (const char* r = Ask(w, 6, kDigits, 5); ReplyGiven(r)) ConvertInt16(r, s.LotSize);
    engine::NormaliseLotSize(s);
    WindowPrintf(w, 1, "\n\n\tNumber of items in a lot, N = %6d.", s.LotSize);

    WindowPrintf(w, 1, "\n\n\tWhat will be the sample size, n ?");
    WindowPrintf(w, 1, "\n\t(min=1;max=N-1) [%4d] : ", s.SampleSize);
    if (const char* r = Ask(w, 6, kDigits, 5); ReplyGiven(r)) ConvertInt16(r, s.SampleSize);
    engine::NormaliseSampleSize(s);
    WindowPrintf(w, 1, "\n\n\tNumber of items in a sample, n = %4d.", s.SampleSize);

    WindowPrintf(w, 1, "\n\n\tWhat will be the accept number, c ?");
    WindowPrintf(w, 1, "\n\t(min=0;max=n-1) [%4d] : ", s.AcceptNumber);
    if (const char* r = Ask(w, 6, kDigits, 5); ReplyGiven(r)) ConvertInt16(r, s.AcceptNumber);
    engine::NormaliseAcceptNumber(s);
    WindowPrintf(w, 1, "\n\n\tSampling acceptance number, c = %4d.", s.AcceptNumber);

    s.StartupSeed = 0;
    WindowPrintf(w, 1, "\n\n\tInput Simulation Start-up Seed ( 0 means use your Clock ): ");
    ConvertInt16(Ask(w, 6, kDigits, 6), s.StartupSeed);
    engine::NormaliseStartupSeed(s);
    WindowPrintf(w, 1, "\n\n\tEquivalent Start-Up Seed = %d.", s.StartupSeed);

    WriteReportHeader(s, std::time(nullptr));

    WindowPrintf(w, 1, "\n\n\t\tPress a Key to Continue...");
    textwin::ReadKey();
    textwin::ClearWindow(w);
}

}  // namespace frontend
