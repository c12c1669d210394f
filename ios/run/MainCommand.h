#pragma once
// The main command's run of an application bundle, shared by the entry points of the
// demo and of the game: its options, and the run itself.
//
// By default the run is headless on virtual time: the main run loop drives the clock,
// so every run of the same frames and touches presents the same pixels. It plays
// `--frames` display frames (a few seconds' worth unless given), hands the content
// window a short scripted touch sequence (or the script of `--touches`), writes every
// presented frame (or every Nth, `--every N`, each named by its number) as a PNG file
// into `--out` and says where and how many; with every presented frame the sound
// output's capture queue plays what is due, so the mixer keeps mixing on the run's
// clock, and the whole of the mixed sound is written beside the frames as `sound.wav`,
// as long as the run. `--real-time` runs on the wall clock; `--window`
// opens a desktop window on the display, at real time, which shows the frames and turns
// the pointer into touches, or says why there is none and ends with status 1; its run
// lasts until its frames are presented or the window is closed, which terminates the
// application and ends the run with the application's exit code. Arguments
// after "--" are the application's: the first invoke event carries them. A touch
// script's life-cycle steps move the application as the system would; once it has
// terminated, the run ends there with the application's exit code.
//
// The run plays the entry point's own bundle, or the one `--bundle DIR` names, or a movie
// given by its path (MOVIE.swf) in a bundle of its own (`ios/run/RunBundle.h`); the
// entry point's default touches belong to its own bundle, so the others play without
// touches unless `--touches` gives some. A bundle the run cannot read ends it before the
// launch with one line, and so does a start the application could not make (a movie its
// descriptor's SWF version refuses, say), with status 1.
//
// What the run prints on its own output is short: what it plays and how, where its files
// go, then the frames written and the application's end line. The lines the application
// logs, its movie's trace among them, go to `trace.txt` beside the frames and, only with
// `--trace`, to standard error as well. While a headless run without `--trace` plays on
// a terminal, a progress line counts its frames and time (`ios/run/RunProgress.h`).
// Every file is written whole or not at all (`ios/run/RunFile.h`): one that cannot be
// written ends the run with one line naming it, and status 1.
//
// A bad option ends the command before anything runs, with one line saying what is wrong
// with it ("--frames -1: frame counts are 1 to 1000000000"), the usage line and status 2.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/eagl/PresentedFrame.h"

namespace ios {

struct MainCommandOptions {
    static constexpr int64_t kDefaultFrames = 180;
    // The most frames a run plays, and the largest step between written frames.
    static constexpr int64_t kMostFrames = 1'000'000'000;
    int64_t frames = kDefaultFrames;
    int64_t every = 1;  // of the presented frames, every Nth is written
    // The screen's pixels per point (`--scale N`); unset, the application's own.
    std::optional<int64_t> scale;
    std::string out = "out/frames";
    bool realTime = false;
    bool window = false;
    bool trace = false;  // the application's log on standard error too
    std::optional<std::string> touches;
    std::optional<std::string> bundle;  // in place of the entry point's own
    std::optional<std::string> movie;   // played in a bundle of its own
    std::vector<std::string> applicationArguments;
};

// What is wrong with a word of the command line, with the word: "--hole 19: holes are 1
// to 18", "--frames: a value must follow", "--colour: no such option".
class MainCommandOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options of `argv` (its first entry the program); throws MainCommandOptionError
// for an option that is unknown, lacks its value or has a bad one. The words `extra`
// takes (the index of an option it knows, returning the index of its last word, or -1
// for one it does not know) are left to it; it throws the same error for a bad value.
MainCommandOptions parseMainCommandOptions(int argc, char** argv, const std::function<int(int)>& extra = {});
// The word after option `index`, which is its value; throws when there is none.
std::string mainCommandOptionValue(int argc, char** argv, int index);
// `value`, the value of `option`, as a whole number from `lowest` to `highest`; throws
// "OPTION VALUE: WHAT are LOWEST to HIGHEST" for any other word.
int64_t mainCommandNumber(const std::string& option, const std::string& value, int64_t lowest,
                          int64_t highest, const char* what);
// The usage line, with `extra` (the entry point's own options) before "--".
void printMainCommandUsage(const char* extra = "");

// What the run launches and how: the application's bundle, its name in messages, the
// entry point's steps before the launch (registering the blocks its movie names before
// the first core, setting the device up), once the application has launched and after
// the run loop, and the screen in points with its pixels per point.
struct MainCommandApplication {
    std::string name;
    std::string bundle;         // empty when not found
    std::string bundleMissing;  // what to say then
    // Whether the run keeps the application's log in `trace.txt`, off the terminal, and
    // has its movie's trace lines logged.
    bool writesTrace = false;
    // Runs once the options are taken, before the launch; a std::runtime_error it throws
    // ends the run with its text and status 1.
    std::function<void()> beforeLaunch;
    double screenWidth = 512;
    double screenHeight = 384;
    double screenScale = 1;           // pixels per point: frames are the screen's pixels
    std::string defaultTouches;       // the script of a run without --touches
    std::function<void()> launched;   // before the run loop runs
    std::function<void()> eachFrame;  // as each frame is presented, before it is written
    // Then with the presented frame's pixels, for a caller that looks at them.
    std::function<void(const host::PresentedFrame&)> presented;
    // Whether that caller looks at the next frame's pixels; every frame when null. A frame
    // it does not look at reaches `presented` without pixels.
    std::function<bool()> wantsFrame;
    std::function<void()> finished;  // after it, while the application is still up
    // The run's last line, printed at its end; asked for after `finished`. None when null
    // or empty.
    std::function<std::string()> endLine;
};

// Runs the main command; the process's exit status.
int runMainCommand(const MainCommandOptions& options, const MainCommandApplication& application,
                   const std::string& executable);

// The exit status of a whole entry point: fills the random block, parses the options,
// runs, and reports heap pages still in use at the end.
int mainCommandMain(int argc, char** argv, const std::function<int(int)>& extra, const char* extraUsage,
                    const std::function<MainCommandApplication(const std::string& executable)>& application);

}  // namespace ios
