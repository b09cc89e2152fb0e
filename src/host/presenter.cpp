/*
 * Shared work of the presenters: noticing display changes, routing typed keys, saving pictures and
 * handing over console text. A picture that cannot be saved is recorded through FileFailed and the
 * session goes on.
 */
#include "host/presenter.h"

#include "picture/screen_picture.h"

namespace host {

bool Presenter::DisplayChanged() {
    const platform::DisplayView display = Display();
    const uint64_t generation = display.Generation();
    const uint8_t mode = display.VideoMode();
    if (HaveGeneration && generation == ShownGeneration && mode == ShownMode) return false;
    HaveGeneration = true;
    ShownGeneration = generation;
    ShownMode = mode;
    return true;
}

KeyTaken Presenter::TakeKey(uint16_t word) {
    if (word != kScreenshotKey)
        return Emulator.PushKey(word) ? KeyTaken::Pushed : KeyTaken::BufferFull;
    std::string path, error;
    if (!picture::SaveNumberedScreenshot(Display(), ".", path, error))
        FileFailed("screenshot not saved: " + error);
    return KeyTaken::Screenshot;
}

void Presenter::AtKeyWait() {
    const platform::DisplayView display = Display();
    if (ChartDirectory.empty() || display.IsTextMode()) return;
    // The number advances before the save, so a failed chart-2 is followed by chart-3.
    const std::string path = ChartDirectory + "/chart-" + std::to_string(++ChartsSaved) + ".png";
    std::string error;
    if (!picture::SaveScreen(display, path, error)) FileFailed(path + " not saved: " + error);
}

std::string Presenter::TakeConsoleText() {
    // Flush comes before the swap so that a held-back CR joins this text; the swap leaves the
    // buffer empty for the next call.
    Translate.Flush(ConsoleBuffer);
    std::string text;
    text.swap(ConsoleBuffer);
    return text;
}

}  // namespace host
