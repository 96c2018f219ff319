#pragma once
// Drives a running UI like a user would: tap objects by path or by their label, type into
// fields, swipe, pull lists, wait for texts, take screenshots, dump the object tree. Used by
// the automation script runner (annebaba --script) and by scene tests (UiTestApp).
//
// Points given in canvas units have their origin at the lower-left corner of the 1080 x 1920
// canvas, y up. Every failing call returns a message; an empty string means success.
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/ui/math.hpp"

namespace ab::ui {

class UiDriver {
  public:
    // `frame` runs one frame (advancing the clock as the mode needs).
    UiDriver(engine::Engine& e, std::function<void()> frame);

    engine::Engine& engine() { return *engine_; }
    void Frames(int n);
    // Runs frames until `seconds` of unscaled app time have passed.
    void Wait(double seconds);
    // Runs frames until pred holds; false after `seconds` of unscaled app time.
    bool WaitUntil(const std::function<bool()>& pred, double seconds);

    engine::GameObject* Find(std::string_view path) const;
    // Centre of an object's rectangle in screen pixels.
    std::optional<Vec2> ScreenCenter(engine::GameObject* go) const;
    static Vec2 CanvasToScreen(Vec2 canvas);
    static Vec2 ScreenToCanvas(Vec2 screen);

    // Taps, swipes and drags come from a finger (touch 0) rather than the mouse: a field tapped
    // then gets the on-screen keyboard, as on a phone.
    bool touchInput = false;
    void TapScreen(Vec2 screen);
    std::string TapPath(std::string_view path);
    // The interactable button whose label (or a child label) reads `text`.
    std::string TapText(std::string_view text);
    std::string TypeInto(std::string_view path, std::string_view text);
    void Key(engine::KeyCode k);
    // A finger moving from one canvas point to another over `seconds`.
    void Swipe(Vec2 fromCanvas, Vec2 toCanvas, double seconds);
    // Drags from the object's centre by dy canvas units (positive: finger moves down).
    std::string DragList(std::string_view path, float dy);

    // Texts of every label that is shown (tags removed).
    std::vector<std::string> VisibleTexts() const;
    bool HasText(std::string_view text) const;  // some shown label contains `text`
    // A label's text at `path` (the Text on the object or its first child label).
    std::optional<std::string> LabelText(std::string_view path) const;

    // A script command of the app's own: `name ARG...` (arguments split like the built-in
    // ones, double quotes keep spaces). It returns "" on success, else the failure.
    using Command = std::function<std::string(const std::vector<std::string>& args)>;
    void AddCommand(std::string name, Command fn);
    const Command* FindCommand(std::string_view name) const;

    // Writes the current frame as PNG (a window backend may install its own read-back).
    bool Screenshot(const std::string& file);
    std::function<bool(const std::string&)> screenshotter;
    std::string Dump() const;

  private:
    void Press(bool down, Vec2 screen);
    void MoveTo(Vec2 screen);
    engine::Engine* engine_;
    std::function<void()> frame_;
    std::vector<std::pair<std::string, Command>> commands_;
};

// One scenario line, read and checked but not run: the command, its texts (paths, labels, file
// names) and its numbers, each finite and inside the command's range.
struct ScriptStep {
    std::string command;
    std::vector<std::string> args;
    std::vector<double> numbers;
    // Not a built-in command: one the app may add (UiDriver::AddCommand), looked up when it runs.
    bool own = false;
};

// Reads one line (trimmed, not a comment). None, with the reason in `error`, for a built-in
// command with a missing argument or a number that is malformed or out of range.
std::optional<ScriptStep> ParseScriptLine(std::string_view line, std::string& error);

// Runs a scenario, one command per line (see the README's automation section). Returns 0 on
// success; on failure writes "line N: message" to `error` and returns 1. The app quitting (its
// window closed, its quit button, a signal) ends the run at once, as a success.
int RunScript(UiDriver& d, std::istream& script, std::string& error);

// Runs commands as they arrive, for a controlling program (the soak and the monkey): after each
// line writes "ok" or "error: line N: message" to `out` and flushes; a failed step does not
// stop the run. Ends at the end of the input or when the app quits.
void RunInteractive(UiDriver& d, std::istream& in, std::ostream& out);

}  // namespace ab::ui
