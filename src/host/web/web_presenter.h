// The emulated PC shown in a browser: korvelan started by korvelan-serve
// with --web-fd.  Keys arrive as key words on the descriptor; every change
// of the display goes back on it as a whole state record (host/web/web_wire.h),
// at once for the first change after a key and when the program waits for
// one, at most about 60 a second while it keeps drawing.  The server turns
// those into what the page draws.  It also hears the program's own news
// (frontend::ProgramObserver): each finished run goes to the server as a
// record, and each print job says which chart and printer it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "frontend/observer.h"
#include "host/confine.h"
#include "host/presenter.h"
#include "host/web/web_wire.h"
#include "platform/display_view.h"
#include "platform/machine.h"

namespace host {

// Tells the server the session cannot run, and at which step.
void SendWebFailure(int fd, const ConfineFailure& failure);

class WebHost : public Presenter, public frontend::ProgramObserver {
  public:
    // `fd`: the connection to the server, both ways; `lpt1`: the file the
    // printer output goes to (each dump's bytes are cut from it as a job).
    WebHost(platform::Machine& machine, int fd, std::string lpt1);

    // Tells the server the font and colours the page draws with.
    bool Start(std::string& error) override;
    void WaitForKey() override;
    void Poll() override;
    void PollWhileBusy() override;
    // Sends the last picture and the console output (the exit reminder) and
    // says the program has ended; once.
    void Finish() override;
    int InputDescriptor() const override { return Fd; }

    // frontend::ProgramObserver
    void RunFinished(const frontend::FinishedRun& run) override;
    void DumpStarting(int chart, frontend::ChartDump dump) override;

  private:
    // Sends the display when it changed since the last record; `now`: also
    // when the last one went out less than a frame ago.
    void Publish(bool now);
    void PublishText(const platform::DisplayView& display);
    void PublishGraphics(const platform::DisplayView& display);
    // Adds a record to what goes out at the next Flush: the records of one
    // moment (the screen and that the program waits on it) leave in one
    // write, so the server reads and forwards them as one.
    template <class Record>
    void Send(const Record& record) {
        if (!SendFailed) wire::Append(Outbox, record);
    }
    void Flush();
    // Reads the key words that have come; `wait`: sleeps until one comes or
    // a signal arrives.  Ends the process when the server has gone.
    void ReadKeys(bool wait);
    void Type(uint16_t key);
    void EndPrintJob();

    int Fd;
    std::string Lpt1;
    std::string Outbox;
    bool SendFailed = false;
    bool Finished = false;
    bool Changed = true;  // the display changed since the last record
    std::chrono::steady_clock::time_point LastPublish{};
    std::chrono::steady_clock::time_point LastLook{};
    uint8_t PendingByte = 0;
    bool HavePendingByte = false;
    wire::Family JobFamily = wire::Family::Pcl;
    uint8_t JobChart = 1;
    uint64_t JobStart = 0;
    uint32_t Waits = 0;
};

}  // namespace host
