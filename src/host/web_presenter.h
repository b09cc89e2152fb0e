// The emulated PC shown in a browser: korvelan started by korvelan-serve
// with --web-fd.  Keys arrive as key words on the descriptor; every change
// of the display goes back on it as a whole state record (host/web_wire.h),
// at most about 60 a second while the program is busy and at once when it
// waits for a key.  The server turns those into what the page draws.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "host/console.h"
#include "host/web_wire.h"
#include "platform/machine.h"
#include "platform/printer_port.h"

namespace host {

// Puts the process inside the current directory for good: a user and
// mount namespace with the directory as its root (or a plain chroot when
// the process may make one without a namespace), every capability dropped
// and no_new_privs set.  After this no name the program opens can reach a
// file outside the directory, whatever its slashes, dots or symlinks.
// Load everything from outside (fonts, time zone) before.  False with the
// reason in `error`; the process must not go on then.
bool ConfineToCurrentDirectory(std::string& error);

// Tells the server the session cannot run, and why (shown on its page).
void SendWebFailure(int fd, const std::string& why);

// LPT1 for a browser session: hands every byte on to the file target and
// counts what it took, so that each dump can be cut out of the file as one
// job.
class CountingPrinter : public platform::PrinterTarget {
  public:
    explicit CountingPrinter(platform::PrinterTarget& target) : target_(target) {}
    bool Deliver(uint8_t byte) override {
        if (!target_.Deliver(byte)) return false;
        ++delivered_;
        return true;
    }
    void Flush() override { target_.Flush(); }
    uint64_t Delivered() const { return delivered_; }

  private:
    platform::PrinterTarget& target_;
    uint64_t delivered_ = 0;
};

// The chart title on a graphics screen: the top 16 pixel rows read back as
// 8x16 ROM font characters (what the BIOS teletype drew there), blanks cut
// at the end; a cell that matches no glyph reads as a space.
std::string ReadGraphicsTitle(const platform::GraphicsFrame& frame);

class WebHost : public platform::Host {
  public:
    // `fd`: the connection to the server, both ways.
    WebHost(platform::Machine& machine, int fd, CountingPrinter& printer);

    void WaitForKey() override;
    void Poll() override;
    void PollWhileBusy() override;
    void ConsoleOutput(uint8_t byte) override;

    // Sends the last picture and the console output (the exit reminder) and
    // says the program has ended; once.
    void Finish();
    // The server could not be told everything.
    bool OutputFailed() const { return sendFailed_; }

  private:
    void SendHello();
    // Sends the display when it changed since the last record; `now`: also
    // when the last one went out less than a frame ago.
    void Publish(bool now);
    void PublishText(const platform::DisplayView& display);
    void PublishGraphics(const platform::DisplayView& display);
    void Send(wire::Kind kind, const std::string& payload);
    // Reads the key words that have come; `wait`: sleeps until one comes or
    // a signal arrives.  Ends the process when the server has gone.
    void ReadKeys(bool wait);
    void Type(uint16_t key);
    void EndPrintJob();

    platform::Machine& machine_;
    int fd_;
    CountingPrinter& printer_;
    bool sendFailed_ = false;
    bool finished_ = false;
    bool havePublished_ = false;
    uint64_t publishedGeneration_ = 0;
    std::chrono::steady_clock::time_point lastPublish_{};
    std::chrono::steady_clock::time_point lastLook_{};
    uint8_t pendingByte_ = 0;
    bool havePendingByte_ = false;
    wire::Family jobFamily_ = wire::Family::Pcl;
    uint64_t jobStart_ = 0;
    uint32_t waits_ = 0;
    std::string consoleText_;
    ConsoleText translate_;
};

}  // namespace host
