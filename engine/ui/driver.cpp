/*
 * Turns script lines into simulated input and reads back what the UI shows. A line goes from
 * RunScript or RunInteractive through ParseScriptLine, which checks it and fills a ScriptStep, to
 * RunStep, which picks the driver call by command name. Calls that act on the UI inject mouse,
 * touch, key or text input into the engine and then run the frame callback, so frames have passed
 * before they return. The queries walk the object tree or the drawn objects and run no frame.
 * Points pass between canvas units, world units and screen pixels, and input is injected in
 * pixels.
 */
#include "engine/ui/driver.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/core/game_object.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/events.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectables.hpp"
#include "engine/ui/ui_system.hpp"

namespace ab::ui {

namespace {

using engine::GameObject;

// Narrows the range [a, b) from both ends; text of nothing but whitespace ends with a == b and
// gives an empty string. The result is a copy, so it may outlive the view.
std::string Trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// The whole token must be a number: for "12px" from_chars stops at the 'p', so the pointer test
// fails. It skips no leading whitespace and takes no '+', but it does accept "inf" and "nan",
// which the caller has to reject.
bool ParseDouble(std::string_view s, double& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A hit on a descendant counts as a hit on the target, because a button's label may be what the
// ray meets first. A point where nothing is hit counts as covered.
bool Covered(GameObject* target, Vec2 screen) {
    GameObject* hit = EventSystem::RaycastTopmost(screen);
    return !(hit && (hit == target || hit->IsChildOf(target)));
}

// Lists the known UI components of an object, joined by commas, in component order. The first
// matching cast names a component, so the order of the tests matters for a type that would match
// several of them.
std::string Kind(GameObject& g) {
    std::string k;
    auto add = [&](const char* name) {
        if (!k.empty()) k += ',';
        k += name;
    };
    for (auto& c : g.components()) {
        auto* p = c.get();
        if (dynamic_cast<Canvas*>(p))
            add("Canvas");
        else if (dynamic_cast<Button*>(p))
            add("Button");
        else if (dynamic_cast<InputField*>(p))
            add("InputField");
        else if (dynamic_cast<Slider*>(p))
            add("Slider");
        else if (dynamic_cast<ScrollRect*>(p))
            add("ScrollRect");
        else if (dynamic_cast<Text*>(p))
            add("Text");
        else if (dynamic_cast<Image*>(p))
            add("Image");
        else if (dynamic_cast<RawImage*>(p))
            add("RawImage");
        else if (dynamic_cast<Polyline*>(p))
            add("Polyline");
        else if (dynamic_cast<Mask*>(p))
            add("Mask");
        else if (dynamic_cast<VerticalLayoutGroup*>(p))
            add("VerticalLayoutGroup");
        else if (dynamic_cast<HorizontalLayoutGroup*>(p))
            add("HorizontalLayoutGroup");
    }
    return k.empty() ? "-" : k;
}

// Escapes quotes and backslashes and writes a newline as \n, so a label of several lines still
// fits on one row of Dump or in a one-line error message.
std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

UiDriver::UiDriver(engine::Engine& e, std::function<void()> frame)
    : engine_(&e), frame_(std::move(frame)) {}

// Once the app has quit no frame runs and the clock stands still, so every loop over frames
// ends at a quit (a closed window, the quit button, a signal) instead of spinning for ever.
void UiDriver::Frames(int n) {
    for (int i = 0; i < n && !engine_->HasQuit(); ++i) frame_();
}

// Waits count unscaled time: while the app's clock stands still (time scale 0, e.g. while a
// provider's page covers the app) a script's seconds still pass instead of never ending.
void UiDriver::Wait(double seconds) {
    // The end is fixed before the first frame, and the loop tests it after a frame, so a wait of 0
    // seconds still runs one frame unless the app has quit. The 1e-9 tolerance keeps a clock that
    // rounding left just short of the end from costing an extra frame.
    double end = engine_->time().unscaledTime() + seconds;
    do {
        if (engine_->HasQuit()) return;
        frame_();
    } while (engine_->time().unscaledTime() < end - 1e-9);
}

// The condition is tested before the deadline: one that already holds costs no frame, and one that
// comes true in the very last frame still counts as success.
bool UiDriver::WaitUntil(const std::function<bool()>& pred, double seconds) {
    double end = engine_->time().unscaledTime() + seconds;
    while (!pred()) {
        if (engine_->HasQuit() || engine_->time().unscaledTime() >= end) return false;
        frame_();
    }
    return true;
}

GameObject* UiDriver::Find(std::string_view path) const {
    return engine_->FindPath(path);
}

// Takes the middle of the local rectangle, not the object's position, which need not lie there.
// None for a null object or one without a RectTransform, so callers can pass a failed lookup
// straight in.
std::optional<Vec2> UiDriver::ScreenCenter(GameObject* go) const {
    if (!go) return std::nullopt;
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt) return std::nullopt;
    Rect r = rt->rect();
    Vec2 w = rt->TransformPoint(r.center());
    Vec3 s = Camera::main().WorldToScreenPoint({w.x, w.y, 0});
    return Vec2{s.x, s.y};
}

// World (0, 0) lies at the middle of the canvas, hence the shift by half the reference size before
// scaling. With a 1080 x 1920 reference, canvas (540, 960) becomes world (0, 0) and (540, 1060)
// lies 100 canvas units above it.
Vec2 UiDriver::CanvasToScreen(Vec2 c) {
    Vec2 ref = CanvasReferenceSize();
    Vec3 w{(c.x - ref.x / 2) / kCanvasUnitsPerWorldUnit,
           (c.y - ref.y / 2) / kCanvasUnitsPerWorldUnit, 0};
    Vec3 s = Camera::main().WorldToScreenPoint(w);
    return {s.x, s.y};
}

// The inverse of CanvasToScreen: it scales first and shifts afterwards. A change to the mapping
// has to be made in both, and in Dump, which repeats the same formula.
Vec2 UiDriver::ScreenToCanvas(Vec2 screen) {
    Vec2 ref = CanvasReferenceSize();
    Vec3 w = Camera::main().ScreenToWorldPoint({screen.x, screen.y, 0});
    return {w.x * kCanvasUnitsPerWorldUnit + ref.x / 2, w.y * kCanvasUnitsPerWorldUnit + ref.y / 2};
}

// Press and MoveTo both use touch 0 or the mouse, as touchInput says, so a move continues the
// press before it. Changing touchInput between a press and its release would split the gesture
// over two devices.
void UiDriver::Press(bool down, Vec2 s) {
    if (touchInput)
        engine_->input().InjectTouch(
            0, down ? engine::TouchPhase::Began : engine::TouchPhase::Ended, {s.x, s.y});
    else
        engine_->input().InjectMouseButton(0, down, {s.x, s.y});
}

void UiDriver::MoveTo(Vec2 s) {
    if (touchInput)
        engine_->input().InjectTouch(0, engine::TouchPhase::Moved, {s.x, s.y});
    else
        engine_->input().InjectMouseMove({s.x, s.y});
}

// Press and release get a frame each, so the UI meets them as two separate states. Whatever these
// frames set off, such as a closing panel, may have destroyed objects the caller still points to.
void UiDriver::TapScreen(Vec2 s) {
    Press(true, s);
    frame_();
    Press(false, s);
    frame_();
}

// Every object at `path` when siblings share names (list rows), in tree order.
static void CollectPath(GameObject* g, std::string_view path, std::vector<GameObject*>& out) {
    // With no path left, g itself is the match. For "List/Row/Title" the recursion consumes one
    // name per level and ends at each Title.
    if (path.empty()) {
        out.push_back(g);
        return;
    }
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    // Without the npos test, slash + 1 would wrap round to 0 and the rest would be the whole path
    // again instead of nothing.
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Goes into every child of that name rather than stopping at the first, which is how rows with
    // the same name all get collected.
    for (int i = 0; i < g->childCount(); ++i)
        if (g->GetChild(i)->name() == part) CollectPath(g->GetChild(i), rest, out);
}

std::string UiDriver::TapPath(std::string_view path) {
    // Among rows of one name the first that is shown on the screen is meant.
    std::vector<GameObject*> all;
    // Root objects have no common parent to search from, so the first name is matched against the
    // roots here and CollectPath handles what lies below.
    auto slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    std::string_view below =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (int i = 0; i < engine_->rootCount(); ++i)
        if (engine_->GetRoot(i)->name() == rootName) CollectPath(engine_->GetRoot(i), below, all);
    GameObject* shown = nullptr;
    const float w = static_cast<float>(engine_->screen().width());
    const float h = static_cast<float>(engine_->screen().height());
    for (GameObject* g : all) {
        if (!g->activeInHierarchy()) continue;
        auto c = ScreenCenter(g);
        // The edges count as on the screen. The first active match whose centre passes ends the
        // search.
        if (c && c->x >= 0 && c->y >= 0 && c->x <= w && c->y <= h) {
            shown = g;
            break;
        }
        // Remembers the first active match in case none has its centre on the screen; a later one
        // that does replaces it.
        if (!shown) shown = g;
    }
    // With no active match, Find looks the path up again so that the message can tell a missing
    // object from a hidden one.
    GameObject* go = shown ? shown : Find(path);
    if (!go) return "no object at " + std::string(path);
    if (!go->activeInHierarchy()) return "object is not shown: " + std::string(path);
    auto c = ScreenCenter(go);
    if (!c) return "object has no rectangle: " + std::string(path);
    TapScreen(*c);
    return {};
}

// Compares trimmed labels for equality, not for a part: "Play" does not match "Play again". The
// button is chosen during the walk and tapped after it.
std::string UiDriver::TapText(std::string_view text) {
    std::string want = Trim(text);
    Button* best = nullptr;
    Vec2 where;
    bool bestFree = false;
    UiSystem::ForEachDrawn(*engine_, [&](GameObject& g, float alpha) {
        if (alpha <= 0.01f) return;
        auto* b = g.GetComponent<Button>();
        if (!b || !b->isActiveAndEnabled() || !b->IsInteractable()) return;
        if (Trim(b->Label()) != want) return;
        auto c = ScreenCenter(&g);
        if (!c) return;
        // Prefer a button that nothing drawn above it covers; later ones are on top.
        bool free = !Covered(&g, *c);
        // Takes the last uncovered match, or the last covered one if none is free. A free button
        // followed by a covered one keeps the free one; two covered ones leave the later.
        if (!best || free || !bestFree) {
            best = b;
            where = *c;
            bestFree = free;
        }
    });
    if (!best) return "no interactable button reads " + Quote(want);
    // Tapped only now because the tap runs frames, which may change the objects the walk above
    // goes through.
    TapScreen(where);
    return {};
}

// Focus comes first, text second: a field that already has the focus is not tapped again, and the
// text is injected only once a field is known to take it.
std::string UiDriver::TypeInto(std::string_view path, std::string_view text) {
    GameObject* go = Find(path);
    if (!go) return "no object at " + std::string(path);
    auto* field = go->GetComponent<InputField>();
    if (!field) return "not a text field: " + std::string(path);
    if (!go->activeInHierarchy()) return "field is not shown: " + std::string(path);
    if (!field->isFocused()) {
        // The tap runs frames, and what they start (a scene load, a closing panel) may destroy
        // the field: hold it by a checked handle across them.
        engine::Ref<InputField> held = field;
        if (std::string err = TapPath(path); !err.empty()) return err;
        field = held.get();
        if (!field) return "field went away when tapped: " + std::string(path);
        // The tap may have landed without giving focus, so the field is activated directly before
        // the final check.
        if (!field->isFocused()) field->ActivateInputField();
    }
    if (!field->isFocused()) return "field does not take input: " + std::string(path);
    engine_->input().InjectText(text);
    frame_();
    return {};
}

void UiDriver::Key(engine::KeyCode k) {
    engine_->input().InjectKey(k, true);
    frame_();
    engine_->input().InjectKey(k, false);
    frame_();
}

void UiDriver::Swipe(Vec2 from, Vec2 to, double seconds) {
    double fps = 60;
    // One move per 1/60 s: 0.3 s gives 18 moves, and 0 s still gives 2. With the frames for press
    // and release that makes 20 frames for 0.3 s; the app time they take depends on how far the
    // frame callback advances the clock.
    int steps = std::max(2, static_cast<int>(std::lround(seconds * fps)));
    Vec2 a = CanvasToScreen(from), b = CanvasToScreen(to);
    Press(true, a);
    frame_();
    for (int i = 1; i <= steps; ++i) {
        // Starts at i = 1 because the press already put the pointer at a. The last step has a
        // fraction of 1, so the pointer arrives at b before it is released there.
        Vec2 p = Lerp(a, b, static_cast<float>(i) / steps);
        MoveTo(p);
        frame_();
    }
    Press(false, b);
    frame_();
}

std::string UiDriver::DragList(std::string_view path, float dy) {
    GameObject* go = Find(path);
    if (!go) return "no object at " + std::string(path);
    if (!go->activeInHierarchy()) return "object is not shown: " + std::string(path);
    auto c = ScreenCenter(go);
    if (!c) return "object has no rectangle: " + std::string(path);
    // ScreenCenter gives pixels while Swipe expects canvas units, so the point is converted back.
    Vec2 from = ScreenToCanvas(*c);
    // Canvas y points up, so moving down means subtracting: from (540, 960) with dy 300 the drag
    // ends at (540, 660). A negative dy drags upwards.
    Swipe(from, from - Vec2{0, dy}, 0.3);
    return {};
}

std::vector<std::string> UiDriver::VisibleTexts() const {
    std::vector<std::string> out;
    UiSystem::ForEachDrawn(*engine_, [&](GameObject& g, float alpha) {
        for (auto& c : g.components()) {
            auto* t = dynamic_cast<Text*>(c.get());
            // The inherited alpha is multiplied by the text colour's own: 0.1 * 0.05 = 0.005
            // counts as hidden although neither factor alone would.
            if (!t || !t->enabled() || alpha * t->color().a <= 0.01f) continue;
            out.push_back(t->plainText());
        }
    });
    return out;
}

// Looks inside one label at a time, so a phrase split over two labels is not found. An empty text
// matches as soon as one label is shown.
bool UiDriver::HasText(std::string_view text) const {
    for (auto& t : VisibleTexts())
        if (t.find(text) != std::string::npos) return true;
    return false;
}

// None means there is no object or no label; a label without text gives an empty string instead.
std::optional<std::string> UiDriver::LabelText(std::string_view path) const {
    GameObject* go = Find(path);
    if (!go) return std::nullopt;
    Text* t = go->GetComponent<Text>();
    if (!t) t = go->GetComponentInChildren<Text>(true);
    if (!t) return std::nullopt;
    return t->plainText();
}

bool UiDriver::Screenshot(const std::string& file) {
    if (screenshotter) return screenshotter(file);
    return UiSystem::For(*engine_).SavePng(file);
}

// Writes one tab-separated row per object: path, active state, components, text and rectangle,
// with "-" for a missing value. Parents come before their children, and inactive objects are
// listed too.
std::string UiDriver::Dump() const {
    std::ostringstream out;
    std::function<void(GameObject&)> walk = [&](GameObject& g) {
        out << g.Path() << '\t' << (g.activeInHierarchy() ? "active" : "inactive") << '\t'
            << Kind(g) << '\t';
        Text* t = g.GetComponent<Text>();
        out << (t ? Quote(t->plainText()) : std::string("-")) << '\t';
        if (auto* rt = g.GetComponent<RectTransform>()) {
            auto k = rt->GetWorldCorners();
            // Takes the smallest and largest corner coordinates, since for a rotated object no
            // fixed corner is the lower-left one. The row then holds the upright box around it as
            // x, y, width and height.
            Vec2 lo{k[0].x, k[0].y}, hi = lo;
            for (auto& p : k) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
            Vec2 ref = CanvasReferenceSize();
            auto cx = [&](float w) { return w * kCanvasUnitsPerWorldUnit + ref.x / 2; };
            auto cy = [&](float w) { return w * kCanvasUnitsPerWorldUnit + ref.y / 2; };
            char buf[96];
            std::snprintf(buf, sizeof buf, "%.0f %.0f %.0f %.0f", cx(lo.x), cy(lo.y),
                          (hi.x - lo.x) * kCanvasUnitsPerWorldUnit,
                          (hi.y - lo.y) * kCanvasUnitsPerWorldUnit);
            out << buf;
        } else {
            out << '-';
        }
        out << '\n';
        for (int i = 0; i < g.childCount(); ++i) walk(*g.GetChild(i));
    };
    for (int i = 0; i < engine_->rootCount(); ++i) walk(*engine_->GetRoot(i));
    return out.str();
}

// ---- scripts

namespace {

// Splits off the first token (a double-quoted token may hold spaces).
std::string NextToken(std::string_view& rest) {
    // Advances `rest` past the token, so repeated calls walk along the line. An empty result means
    // the end of the line or a token written as "".
    std::size_t i = 0;
    while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i]))) ++i;
    rest.remove_prefix(i);
    if (rest.empty()) return {};
    std::string tok;
    if (rest[0] == '"') {
        std::size_t j = 1;
        for (; j < rest.size() && rest[j] != '"'; ++j) {
            // A backslash takes the next character as it is, so "a\"b" yields a"b and the inner
            // quote does not end the token.
            if (rest[j] == '\\' && j + 1 < rest.size()) ++j;
            tok += rest[j];
        }
        // Skips the closing quote as well. If it is missing, j already equals the size, and the
        // min keeps remove_prefix from running past the end.
        rest.remove_prefix(std::min(rest.size(), j + 1));
        return tok;
    }
    std::size_t j = 0;
    while (j < rest.size() && !std::isspace(static_cast<unsigned char>(rest[j]))) ++j;
    tok = std::string(rest.substr(0, j));
    rest.remove_prefix(j);
    return tok;
}

// The rest of the line as text; surrounding double quotes are removed.
std::string RestText(std::string_view rest) {
    // Trimming comes before the quotes are removed, so spaces inside them survive. Inner quotes
    // and backslashes stay as written, unlike in NextToken, and a lone quote is kept as text.
    std::string t = Trim(rest);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return t;
}

std::optional<engine::KeyCode> KeyByName(std::string_view n) {
    using engine::KeyCode;
    if (n == "escape" || n == "back") return KeyCode::Escape;
    if (n == "return" || n == "enter") return KeyCode::Return;
    if (n == "backspace") return KeyCode::Backspace;
    if (n == "tab") return KeyCode::Tab;
    if (n == "delete") return KeyCode::Delete;
    if (n == "left") return KeyCode::LeftArrow;
    if (n == "right") return KeyCode::RightArrow;
    if (n == "up") return KeyCode::UpArrow;
    if (n == "down") return KeyCode::DownArrow;
    return std::nullopt;
}

// Bounds of the numbers a scenario may hold: a day of app time, and points well beyond the
// canvas. Anything else (inf, nan, 1e10 frames) would never finish or would overflow a cast.
constexpr double kMaxSeconds = 86400;
constexpr double kMaxCanvas = 100000;
// Small enough for the cast to int in RunStep. The longest swipe also fits: 86400 s * 60 steps =
// 5184000.
constexpr double kMaxFrames = 10000000;

}  // namespace

// Fills args and numbers in the order in which RunStep indexes them, so a change to a command here
// needs the same change there. `rest` shrinks as tokens are taken, and text() uses whatever is
// left.
std::optional<ScriptStep> ParseScriptLine(std::string_view line, std::string& error) {
    std::string_view rest = line;
    ScriptStep step;
    step.command = NextToken(rest);
    const std::string& cmd = step.command;
    auto fail = [&](std::string why) -> std::optional<ScriptStep> {
        error = std::move(why);
        return std::nullopt;
    };
    // Reads one number token and checks its range; false with `error` filled.
    auto number = [&](std::string tok, const char* what, double lo, double hi) {
        double v;
        if (!ParseDouble(tok, v)) {
            error = std::string("bad ") + what + ": " + Quote(tok);
            return false;
        }
        // The isfinite test is needed for nan, which compares false with both bounds and would
        // otherwise pass the range check.
        if (!std::isfinite(v) || v < lo || v > hi) {
            char range[64];
            std::snprintf(range, sizeof range, " (%g to %g)", lo, hi);
            error = std::string(what) + " out of range: " + Quote(tok) + range;
            return false;
        }
        step.numbers.push_back(v);
        return true;
    };
    auto text = [&] { step.args.push_back(RestText(rest)); };

    if (cmd == "frames") {
        if (!number(NextToken(rest), "frame count", 0, kMaxFrames)) return std::nullopt;
    } else if (cmd == "wait") {
        if (!number(NextToken(rest), "seconds", 0, kMaxSeconds)) return std::nullopt;
    } else if (cmd == "tap" || cmd == "tap-text" || cmd == "expect-text" ||
               cmd == "expect-active" || cmd == "expect-inactive") {
        text();
    } else if (cmd == "type") {
        // The path is one token, so it needs quotes if it holds spaces; the text is everything
        // after it and may be empty.
        step.args.push_back(NextToken(rest));
        if (step.args[0].empty()) return fail("type needs a path");
        text();
    } else if (cmd == "key") {
        step.args.push_back(NextToken(rest));
        // Checked here so that RunStep can dereference KeyByName's result without testing it.
        if (!KeyByName(step.args[0])) return fail("unknown key " + Quote(step.args[0]));
    } else if (cmd == "swipe") {
        for (int i = 0; i < 4; ++i)
            if (!number(NextToken(rest), "swipe value", -kMaxCanvas, kMaxCanvas))
                return std::nullopt;
        if (!number(NextToken(rest), "swipe value", 0, kMaxSeconds)) return std::nullopt;
    } else if (cmd == "input") {
        text();
        if (step.args[0] != "touch" && step.args[0] != "mouse")
            return fail("input needs touch or mouse");
    } else if (cmd == "tap-at") {
        for (int i = 0; i < 2; ++i)
            if (!number(NextToken(rest), "point", -kMaxCanvas, kMaxCanvas)) return std::nullopt;
    } else if (cmd == "drag-list") {
        step.args.push_back(NextToken(rest));
        if (!number(NextToken(rest), "distance", -kMaxCanvas, kMaxCanvas)) return std::nullopt;
    } else if (cmd == "wait-text") {
        std::string all = Trim(rest);
        // The last blank separates the text from the seconds, so the text may hold blanks itself:
        // in wait-text Game over 5 the text is "Game over" and the limit is 5. As `all` is
        // trimmed, something always follows that blank.
        std::size_t sp = all.find_last_of(" \t");
        if (sp == std::string::npos) return fail("wait-text needs a text and seconds");
        if (!number(all.substr(sp + 1), "seconds", 0, kMaxSeconds)) return std::nullopt;
        step.args.push_back(RestText(std::string_view(all).substr(0, sp)));
        step.args.push_back(Trim(all.substr(sp + 1)));  // as written, for the timeout message
    } else if (cmd == "screenshot" || cmd == "dump") {
        text();
        if (cmd == "screenshot" && step.args[0].empty()) return fail("screenshot needs a file");
    } else if (!cmd.empty()) {
        // A command the app may have added: its words as they are, checked when it runs.
        step.own = true;
        for (std::string w = NextToken(rest); !w.empty(); w = NextToken(rest))
            step.args.push_back(w);
    } else {
        // Reached only with an empty command, as on a blank line; the branch above takes unknown
        // names.
        return fail("unknown command " + Quote(cmd));
    }
    return step;
}

namespace {

// Expects a step from ParseScriptLine: the indexes into args and numbers are not checked again.
std::string RunStep(UiDriver& d, const ScriptStep& step) {
    const std::string& cmd = step.command;
    const auto& a = step.args;
    const auto& n = step.numbers;
    if (cmd == "frames") {
        // A fraction is cut off: 2.7 runs 2 frames.
        d.Frames(static_cast<int>(n[0]));
    } else if (cmd == "wait") {
        d.Wait(n[0]);
    } else if (cmd == "input") {
        // Stays in force for the steps that follow, until another input line changes it.
        d.touchInput = a[0] == "touch";
    } else if (cmd == "tap") {
        return d.TapPath(a[0]);
    } else if (cmd == "tap-text") {
        return d.TapText(a[0]);
    } else if (cmd == "type") {
        return d.TypeInto(a[0], a[1]);
    } else if (cmd == "key") {
        d.Key(*KeyByName(a[0]));
    } else if (cmd == "swipe") {
        d.Swipe({static_cast<float>(n[0]), static_cast<float>(n[1])},
                {static_cast<float>(n[2]), static_cast<float>(n[3])}, n[4]);
    } else if (cmd == "tap-at") {
        d.TapScreen(UiDriver::CanvasToScreen({static_cast<float>(n[0]), static_cast<float>(n[1])}));
    } else if (cmd == "drag-list") {
        return d.DragList(a[0], static_cast<float>(n[0]));
    } else if (cmd == "expect-text") {
        // Looks at the state as it is and runs no frame; wait-text is the command that gives a
        // text time to appear.
        if (!d.HasText(a[0])) return "expected text not shown: " + Quote(a[0]);
    } else if (cmd == "expect-active" || cmd == "expect-inactive") {
        engine::GameObject* go = d.Find(a[0]);
        if (!go) return "no object at " + a[0];
        bool want = cmd == "expect-active";
        if (go->activeInHierarchy() != want) return a[0] + (want ? " is not active" : " is active");
    } else if (cmd == "wait-text") {
        if (!d.WaitUntil([&] { return d.HasText(a[0]); }, n[0]))
            return "text did not appear within " + a[1] + " s: " + Quote(a[0]);
    } else if (cmd == "screenshot") {
        if (!d.Screenshot(a[0])) return "could not write " + a[0];
    } else if (cmd == "dump") {
        std::ofstream out(a[0]);
        if (!out) return "could not write " + a[0];
        out << d.Dump();
        if (!out) return "could not write " + a[0];
    } else if (step.own) {
        // The lookup happens at run time, so a script line may name a command that was added after
        // the line was parsed.
        const UiDriver::Command* own = d.FindCommand(cmd);
        if (!own) return "unknown command " + Quote(cmd);
        return (*own)(a);
    }
    return {};
}

std::string RunLine(UiDriver& d, std::string_view line) {
    std::string error;
    auto step = ParseScriptLine(line, error);
    return step ? RunStep(d, *step) : error;
}

}  // namespace

// Names are not checked for duplicates: FindCommand returns the first one added. A command named
// like a built-in one is not reached from a script, because ParseScriptLine matches the built-in
// names first.
void UiDriver::AddCommand(std::string name, Command fn) {
    commands_.emplace_back(std::move(name), std::move(fn));
}

// The pointer leads into commands_, so a later AddCommand may leave it dangling; use it at once
// and do not keep it.
const UiDriver::Command* UiDriver::FindCommand(std::string_view name) const {
    for (const auto& [n, fn] : commands_)
        if (n == name) return &fn;
    return nullptr;
}

int RunScript(UiDriver& d, std::istream& script, std::string& error) {
    std::string line;
    int n = 0;
    while (std::getline(script, line)) {
        // Blank lines and comments count too, so the number in a message matches the line in the
        // script.
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = Trim(line);
        // A '#' starts a comment only as the first character after blanks; further along it
        // belongs to the command's text.
        if (t.empty() || t[0] == '#') continue;
        std::string err = RunLine(d, t);
        // The app quitting ends the run as a quit, not as a failed step.
        if (d.engine().HasQuit()) break;
        if (!err.empty()) {
            error = "line " + std::to_string(n) + ": " + err;
            return 1;
        }
    }
    return 0;
}

void RunInteractive(UiDriver& d, std::istream& in, std::ostream& out) {
    std::string line;
    int n = 0;
    // The quit is tested before reading, so the loop does not block for another line once the app
    // has quit. The line that caused the quit still gets its reply.
    while (!d.engine().HasQuit() && std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = Trim(line);
        // Blank lines and comments get an "ok" as well: the controlling program can count on one
        // reply for each line it sends.
        std::string err = t.empty() || t[0] == '#' ? std::string() : RunLine(d, t);
        if (err.empty())
            out << "ok" << std::endl;
        else
            out << "error: line " << n << ": " << err << std::endl;
    }
}

}  // namespace ab::ui
