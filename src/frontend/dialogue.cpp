/*
 * Asks for the scenario field by field and leaves the result in engine::Scenario(). Most questions
 * are rows of two tables that AskQuestion works through: prompt with the current value, read,
 * convert, normalise, echo. Replies share the single buffer Session().Reply, so each one has to be
 * used before the next is read. The report file is opened before the first scenario question, and
 * its header is written after the last one, when the values are settled. The order of the
 * questions matters, because later limits depend on earlier answers.
 */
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

// The sets hold no minus sign, so the numeric prompts offer no way to type a negative value.
constexpr const char* kDecimal = ".1234567890";
constexpr const char* kDigits = "1234567890";
constexpr const char* kFallbackName = "korvelan.out";

// A reply counts when its first character is not the end, CR or LF.
bool ReplyGiven(const char* reply) {
    return reply[0] != '\0' && reply[0] != '\r' && reply[0] != '\n';
}

// The returned pointer is the session's shared buffer; the next Ask overwrites it.
const char* Ask(textwin::TextWindow* w, int16_t mode, const char* allowed, int16_t length) {
    textwin::ReadLine(w, Session().Reply, mode, allowed, length);
    return Session().Reply;
}

// "%lf" into a double field; a reply that does not convert keeps the value.
void ConvertDouble(const char* reply, double& field) {
    if (!ReplyGiven(reply)) return;
    double value;
    // A lone "." passes ReplyGiven but does not convert, and the field keeps its value.
    if (std::sscanf(reply, "%lf", &value) == 1) field = value;
}

// "%d" into a 16-bit field: only the low 16 bits of the number are kept.
void ConvertInt16(const char* reply, int16_t& field) {
    int value;
    // An empty reply makes sscanf return EOF, so the field is untouched. As only the low 16 bits
    // count, 70000 becomes 4464, which is why callers normalise after converting.
    if (std::sscanf(reply, "%d", &value) == 1) field = engine::ToInt16(value);
}

// One question of the dialogue: the line before the prompt, the prompt with
// the value in force, the reply's length limit, the echo of the value kept.
// The field is either a double (fractions and costs, any of ".1234567890")
// or a 16-bit count (digits only).
struct Question {
    const char* Intro;
    const char* Prompt;
    const char* Echo;
    // Exactly one of Real and Count is set in a row; AskQuestion tests Real and otherwise follows
    // Count, so a row with both null would dereference a null member pointer.
    double engine::SamplingScenario::*Real;
    int16_t engine::SamplingScenario::*Count;
    int16_t Length;
    // Receives the whole scenario rather than the one field, since a limit may rest on another
    // field.
    void (*Normalise)(engine::SamplingScenario&);
};

using S = engine::SamplingScenario;

// Asked before the cycle question, because LotsPerCycleAsked decides from the scenario these two
// have just updated.
const Question kFractions[] = {
    {"\n\n\tWhat will be the MINIMUM Fraction Nonconforming for",
     "\n\tany LOT ? (min=0.01;max=0.50) [%4.2lf] : ",
     "\n\n\tMinimum Fraction Nonconforming = %4.2lf.", &S::Pmin, nullptr, 4,
     [](S& s) { engine::NormalisePmin(s); }},
    {"\n\n\tWhat will be the MAXIMUM Fraction Nonconforming for",
     "\n\tany LOT ? (min=0.01;max=0.50) [%4.2lf] : ",
     "\n\n\tMaximum Fraction Nonconforming = %4.2lf.", &S::Pmax, nullptr, 4,
     [](S& s) { engine::NormalisePmax(s); }},
};

// Lot size, sample size and accept number must stay in this order. Each prompt states its limit in
// terms of the one before: N = 100 allows n up to 99, and n = 20 allows c up to 19.
const Question kCostsAndSizes[] = {
    {"\n\n\tWhat will be the cost, K1, of inspecting one",
     "\n\tunit ? (min=0.01;max=50) [%5.2lf] : ", "\n\n\tUnit Cost of Inspection, K1 = %5.2lf.",
     &S::K1, nullptr, 6, [](S& s) { engine::NormaliseK1(s); }},
    {"\n\n\tWhat will be the cost, K2, of reworking one",
     "\n\tnonconforming unit ? (min=0.01;max=500) [%6.2lf] : ",
     "\n\n\tUnit Cost of Rework, K2 = %6.2lf.", &S::K2, nullptr, 7,
     [](S& s) { engine::NormaliseK2(s); }},
    {"\n\n\tWhat will be the lot size, N ?",
     "\n\t(min=10;max=5000) [%4d] : ", "\n\n\tNumber of items in a lot, N = %6d.", nullptr,
     &S::LotSize, 5, [](S& s) { engine::NormaliseLotSize(s); }},
    {"\n\n\tWhat will be the sample size, n ?",
     "\n\t(min=1;max=N-1) [%4d] : ", "\n\n\tNumber of items in a sample, n = %4d.", nullptr,
     &S::SampleSize, 5, [](S& s) { engine::NormaliseSampleSize(s); }},
    {"\n\n\tWhat will be the accept number, c ?",
     "\n\t(min=0;max=n-1) [%4d] : ", "\n\n\tSampling acceptance number, c = %4d.", nullptr,
     &S::AcceptNumber, 5, [](S& s) { engine::NormaliseAcceptNumber(s); }},
};

void AskQuestion(textwin::TextWindow* w, S& s, const Question& q) {
    // The table texts are used as format strings, so a literal percent sign in a new row has to be
    // doubled. Prompt and Echo must each take one value of the row's type.
    textwin::WindowPrintf(w, 1, q.Intro);
    if (q.Real != nullptr) {
        textwin::WindowPrintf(w, 1, q.Prompt, s.*q.Real);
        ConvertDouble(Ask(w, textwin::kAllowedSet, kDecimal, q.Length), s.*q.Real);
        // Normalised before the echo, so the user sees the value that is kept, not the one typed.
        q.Normalise(s);
        textwin::WindowPrintf(w, 1, q.Echo, s.*q.Real);
    } else {
        textwin::WindowPrintf(w, 1, q.Prompt, static_cast<int>(s.*q.Count));
        if (const char* r = Ask(w, textwin::kAllowedSet, kDigits, q.Length); ReplyGiven(r))
            ConvertInt16(r, s.*q.Count);
        q.Normalise(s);
        textwin::WindowPrintf(w, 1, q.Echo, static_cast<int>(s.*q.Count));
    }
}

void AskReportFile(textwin::TextWindow* w, engine::SamplingScenario& s) {
    s.OutputFileName = "KORVELAN.OUT";
    textwin::WindowPrintf(
        w, 1, "\n\n\tSpecify filename to save Output [%s] : ", s.OutputFileName.c_str());
    // Any printable character is accepted here; ReportFileName does the shaping afterwards.
    const char* reply = Ask(w, textwin::kAnyPrintable, "", 9);
    s.OutputFileName = ReportFileName(ReplyGiven(reply) ? reply : "");
    textwin::WindowPrintf(w, 1, "\n\tThe KorVelan Output file is to be: %s\n",
                          s.OutputFileName.c_str());
    if (OpenReport(s.OutputFileName.c_str())) return;
    textwin::WindowPrintf(w, 1, "\tCannot write to Output filename : %s\n",
                          s.OutputFileName.c_str());
    // Tried after the chosen name fails. The scenario takes the fallback name only if it opens; if
    // both fail, the chosen name stays and no report has been opened by this call.
    if (OpenReport(kFallbackName)) {
        textwin::WindowPrintf(w, 1, "\t...using default Outfile name : korvelan.out\n");
        s.OutputFileName = kFallbackName;
    } else {
        textwin::WindowPrintf(w, 1, "\tCannot write to Output filename : korvelan.out\n");
    }
}

}  // namespace

std::string ReportFileName(const char* reply) {
    // Stays in force when the reply is blank or has 16 or more characters; the loop below then
    // cuts it at the dot.
    char word[16] = "KORVELAN.OUT";
    char scanned[16];
    // The reply holds at most 9 characters, so its first word fits.
    if (std::strlen(reply) < sizeof scanned && std::sscanf(reply, "%15s", scanned) == 1) {
        std::strcpy(word, scanned);
    }
    std::string base;
    // "longfilename" gives "longfile.out" and "my.data" gives "my.out"; ".abc" leaves the base
    // empty and falls back to KORVELAN.
    for (const char* p = word; *p != '\0' && *p != '.' && *p != ' ' && base.size() < 8; ++p) {
        base += *p;
    }
    if (base.empty()) base = "KORVELAN";
    return base + ".out";
}

void DefineScenario() {
    using textwin::WindowPrintf;
    textwin::TextWindow* w = Session().TitleWindow;
    engine::SamplingScenario& s = engine::Scenario();
    textwin::SelectWindow(w);
    textwin::ClearWindow(w);
    WindowPrintf(w, 1, "\n\n\tAt colon Prompts : ...simply press ENTER to get the [default].");
    // Asked only while no report is open, so a later pass through the dialogue goes on in the same
    // file.
    if (!ReportOpen()) AskReportFile(w, s);

    for (const Question& q : kFractions) AskQuestion(w, s, q);
    if (engine::LotsPerCycleAsked(s)) {
        WindowPrintf(w, 1, "\n\n\tFraction Nonconforming will cycle UP and DOWN between");
        WindowPrintf(w, 1, "\n\tPmax = %4.2lf", s.Pmax);
        WindowPrintf(w, 0, " and Pmin = %4.2lf", s.Pmin);
        WindowPrintf(w, 0, " following a regular,");
        WindowPrintf(w, 1, "\n\tsinusoidal pattern.  How many LOTS will be produced between");
        WindowPrintf(w, 1,
                     "\n\tsuccessive Pmin and Pmax rates ? (min=0;max=49) [%d] : ", s.LotsPerCycle);
        const char* reply = Ask(w, textwin::kAllowedSet, kDigits, 3);
        if (ReplyGiven(reply)) ConvertInt16(reply, s.LotsPerCycle);
        engine::NormaliseLotsPerCycle(s);
        // The stored number counts the lots between the extremes, and the echo adds one: a stored
        // 9 shows as 10.
        WindowPrintf(w, 1, "\n\n\tLots per Sinusoidal Cycle = %d.", s.LotsPerCycle + 1);
    } else {
        // Without the question the old value still has to be made to fit the new fractions.
        engine::NormaliseLotsPerCycle(s);
    }
    for (const Question& q : kCostsAndSizes) AskQuestion(w, s, q);

    // Reset on each pass, so ENTER means the clock and not the seed of an earlier pass.
    s.StartupSeed = 0;
    WindowPrintf(w, 1, "\n\n\tInput Simulation Start-up Seed ( 0 means use your Clock ): ");
    ConvertInt16(Ask(w, textwin::kAllowedSet, kDigits, 6), s.StartupSeed);
    engine::NormaliseStartupSeed(s);
    // Taken after normalising, so it equals the seed shown on the next line.
    Session().StatedSeed = s.StartupSeed;
    WindowPrintf(w, 1, "\n\n\tEquivalent Start-Up Seed = %d.", s.StartupSeed);

    WriteReportHeader(s, std::time(nullptr));

    WindowPrintf(w, 1, "\n\n\t\tPress a Key to Continue...");
    // Holds the last echoes on the screen until they have been read; the window is cleared right
    // after.
    textwin::ReadKey();
    textwin::ClearWindow(w);
}

}  // namespace frontend
