// A fresh emulated PC with the window library started, the title window
// open and the scenario at its defaults; keys come from a script, and the
// report goes to a scratch directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/scenario.h"
#include "frontend/report.h"
#include "frontend/session.h"
#include "platform/machine.h"
#include "textwin/windows.h"

namespace frontend_test {

// Keys of a script: '\r' is Enter, '\x1b' Esc, '\b' Backspace; other
// characters are typed as they are.
inline uint16_t KeyWord(char c) {
    switch (c) {
        case '\r':
            return 0x1C0D;
        case '\x1b':
            return 0x011B;
        case '\b':
            return 0x0E08;
        default:
            return static_cast<uint16_t>(0x3900 | static_cast<uint8_t>(c));
    }
}

// Hands out the script's keys one blocking read at a time, and can press a
// key during a run: `stopAfterPolls` keyboard tests after it is armed.
class ScriptHost : public platform::Host {
  public:
    void Type(const std::string& keys) {
        for (char c : keys) script.push_back(KeyWord(c));
    }
    void TypeWords(std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) script.push_back(w);
    }
    void WaitForKey() override {
        if (script.empty()) {
            ADD_FAILURE() << "the key script is used up";
            std::abort();
        }
        platform::Pc().PushKey(script.front());
        script.pop_front();
        if (armAfterKeys > 0 && --armAfterKeys == 0) armed = true;
    }
    void Poll() override {
        if (armed && ++polls == stopAfterPolls) platform::Pc().PushKey(KeyWord('q'));
    }
    void ConsoleOutput(uint8_t byte) override { console += static_cast<char>(byte); }

    std::deque<uint16_t> script;
    int armAfterKeys = 0;
    bool armed = false;
    int polls = 0;
    int stopAfterPolls = -1;
    std::string console;
};

class FrontendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("korvelan-frontend-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        pc_->SetHost(&host);
        // Everything the program writes with INT 10h 09h, in order.
        pc_->InstallService(0x10,
                            [this](platform::CpuRegisters& r, const platform::NextService& next) {
                                if (r.Ah() == 0x09 || r.Ah() == 0x0A)
                                    transcript.append(r.Cx, static_cast<char>(r.Al()));
                                next(r);
                            });
        frontend::ResetReport();
        textwin::InitWindows();
        frontend::Session().TitleWindow = textwin::OpenWindow(
            0, 0, 23, 78, 7, 1, 1, 7, 1, " KorVelan Simulator ", 7, 1, "", 7, 1);
        engine::SetScenarioDefaults();
    }
    void TearDown() override {
        while (textwin::TopWindow != nullptr) textwin::CloseWindow(textwin::TopWindow);
        frontend::Session().TitleWindow = nullptr;
        frontend::Session().MenuWindow = nullptr;
        frontend::CloseReport();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    static std::string ReadFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    platform::ScopedMachine pc_;
    ScriptHost host;
    std::string transcript;
    std::filesystem::path dir_, previous_;
};

}  // namespace frontend_test
