#include "platform/printer_port.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"

namespace {

using platform::CpuRegisters;
namespace status = platform::printer_status;

class Recorder : public platform::PrinterTarget {
  public:
    bool Deliver(uint8_t byte) override {
        if (Broken) return false;
        Bytes.push_back(byte);
        return true;
    }
    void Flush() override { ++Flushes; }
    bool Failed() const override { return Broken; }
    std::vector<uint8_t> Bytes;
    bool Broken = false;
    int Flushes = 0;
};

CpuRegisters Call(uint8_t vector, uint16_t ax, uint16_t dx = 0) {
    CpuRegisters r;
    r.Ax = ax;
    r.Dx = dx;
    platform::Pc().Interrupt(vector, r);
    return r;
}

TEST(PrinterPort, BiosPrintsOnLpt1AndReportsItsStatus) {
    platform::ScopedMachine pc;
    // No printer target: nothing is taken.
    EXPECT_EQ(Call(0x17, 0x0041).Ah(), status::kNotReady);
    EXPECT_EQ(Call(0x17, 0x0100).Ah(), status::kNotReady);
    Recorder printer;
    pc->SetPrinterTarget(&printer);
    EXPECT_EQ(Call(0x17, 0x0041).Ah(), status::kReady);
    EXPECT_EQ(Call(0x17, 0x00FF).Ah(), status::kReady);
    EXPECT_EQ(Call(0x17, 0x0100).Ah(), status::kReady);
    EXPECT_EQ(Call(0x17, 0x0200).Ah(), status::kReady);  // initialise: sends nothing
    // LPT2 and LPT3 are not fitted.
    EXPECT_EQ(Call(0x17, 0x0042, 1).Ah(), status::kNotReady);
    EXPECT_EQ(Call(0x17, 0x0100, 2).Ah(), status::kNotReady);
    EXPECT_EQ(printer.Bytes, (std::vector<uint8_t>{0x41, 0xFF}));
    // A target that has failed is off line: printing and the status and
    // initialise calls all say so.
    printer.Broken = true;
    EXPECT_EQ(Call(0x17, 0x0043).Ah(), status::kNotReady);
    EXPECT_EQ(Call(0x17, 0x0100).Ah(), status::kNotReady);
    EXPECT_EQ(Call(0x17, 0x0200).Ah(), status::kNotReady);
}

TEST(PrinterPort, DosPrinterOutputGoesToLpt1AndOtherFunctionsStillWork) {
    platform::ScopedMachine pc;
    Recorder printer;
    pc->SetPrinterTarget(&printer);
    EXPECT_FALSE(Call(0x21, 0x0500, 0x001B).Carry);
    EXPECT_FALSE(Call(0x21, 0x0500, 0x0000).Carry);
    EXPECT_EQ(printer.Bytes, (std::vector<uint8_t>{0x1B, 0x00}));
    printer.Broken = true;
    EXPECT_TRUE(Call(0x21, 0x0500, 0x0041).Carry);
    // The services behind: the keyboard-hit test and console output.
    EXPECT_EQ(Call(0x21, 0x0B00).Al(), 0x00);
    pc->PushKey(0x1E61);
    EXPECT_EQ(Call(0x21, 0x0B00).Al(), 0xFF);
    Call(0x21, 0x0200, 'Z');
    EXPECT_EQ(pc->Display().CellChar(0, 0), 'Z');
    EXPECT_TRUE(Call(0x21, 0x4C00).Carry);
}

TEST(PrinterPort, TheTargetIsFlushedWhenTheProgramWaitsForAKey) {
    platform::ScopedMachine pc;
    Recorder printer;
    pc->SetPrinterTarget(&printer);
    pc->PushKey(0x1E61);
    Call(0x16, 0x0100);  // a peek
    Call(0x16, 0x0000);  // a key was there: no wait
    EXPECT_EQ(printer.Flushes, 0);
    pc->PushKey(0x1E61);
    Call(0x16, 0x1000);
    EXPECT_EQ(printer.Flushes, 0);
    // The buffer is empty now, so a read would wait: flushed first.  With no
    // host the wait cannot end, which the machine reports by aborting; a
    // host is given that pushes a key.
    struct OneKey : platform::Host {
        void WaitForKey() override { platform::Pc().PushKey(0x1C0D); }
    } host;
    pc->SetHost(&host);
    EXPECT_EQ(Call(0x16, 0x0000).Ax, 0x1C0D);
    EXPECT_EQ(printer.Flushes, 1);
    pc->SetHost(nullptr);
}

}  // namespace
