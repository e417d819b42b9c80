// The macro program and the headless script runner.
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "expression.h"
#include "ovhost/quote.h"
#include "ovhost/script.h"
#include "ovwin/files.h"
#include "ovwin/message_box.h"

namespace ovhost {

// --- The macro program ---

MacroProgram::MacroProgram(Host &host) : host_(host) {}

// Stop comes first because clearDll lives in one of these modules and must run while they are
// still loaded. The modules are then freed in the reverse of their load order.
MacroProgram::~MacroProgram() {
    Stop();
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
        win::FreeLibrary(*it);
}

// A name without a slash is joined straight onto applicationDirectory, so that option has to end
// with its separator. A name with a slash is used as the path it is. On failure nothing is added
// to modules_.
bool MacroProgram::Load(const std::string &module, std::string *error) {
    std::string path = module;
    if (path.find('/') == std::string::npos)
        path = host_.Options().applicationDirectory + path;
    win::Module m = win::LoadLibrary(path);
    if (!m) {
        *error = "Cannot load " + module + ": " + win::LastLoaderMessage();
        return false;
    }
    // The order of this list matters twice: Find searches it from the front and the destructor
    // frees it from the back.
    modules_.push_back(m);
    return true;
}

// When two modules export the same name, the one loaded first wins. The lookup is made anew for
// each call, so a module loaded later can still supply a name that was missing before.
void *MacroProgram::Find(const std::string &name) const {
    for (win::Module m : modules_) {
        if (void *f = win::GetProcAddress(m, name.c_str()))
            return f;
    }
    return nullptr;
}

namespace {

// Turns the raw export address into a function of exactly the types A... and calls it. Nothing can
// check those types against the export, so a wrong form corrupts the call instead of failing.
// Without a wanted result the export is called as void and *result becomes 0.
template <typename... A> void CallTyped(void *f, bool wantResult, int32_t *result, A... a) {
    if (wantResult) {
        *result = reinterpret_cast<int32_t (*)(A...)>(f)(a...);
    } else {
        reinterpret_cast<void (*)(A...)>(f)(a...);
        *result = 0;
    }
}

} // namespace

// Spells the argument kinds as a string, one letter each, and uses it to choose one of the fixed
// call forms below. Text arguments work both ways: the export gets a writable buffer, and what it
// holds afterwards replaces the caller's text. False means that the export was not called, and
// *result is then left as it was.
bool MacroProgram::Call(const std::string &name, std::vector<ExportArgument> *args, bool wantResult,
                        int32_t *result, std::string *error) {
    void *f = Find(name);
    if (!f) {
        *error = "Error finding " + name;
        return false;
    }
    std::string kinds;
    std::vector<std::vector<char>> buffers;
    for (ExportArgument &a : *args) {
        switch (a.kind) {
        case ExportArgument::Kind::Int:
            kinds += 'i';
            break;
        case ExportArgument::Kind::Byte:
            kinds += 'b';
            break;
        case ExportArgument::Kind::Text: {
            kinds += 's';
            // The buffer has 1024 bytes and one must remain for the terminating zero, so 1023
            // bytes pass and 1024 are refused. The export has the same limit when it writes its
            // answer into the buffer.
            if (a.text.size() >= 1024) {
                *error = "Text argument too long for " + name;
                return false;
            }
            std::vector<char> b(1024, '\0');
            std::copy(a.text.begin(), a.text.end(), b.begin());
            buffers.push_back(std::move(b));
            break;
        }
        case ExportArgument::Kind::Host:
            kinds += 'h';
            break;
        }
    }
    // The cast to HostApplication comes before the one to void *, because the address of a base
    // class can differ from that of the object. The receiver has to cast back to exactly
    // HostApplication.
    void *host = static_cast<HostApplication *>(&host_.Application());
    // The index is the position in args, not a count of arguments of that kind: in the form "ibh"
    // the byte is u8(1).
    auto i32 = [&](size_t i) { return static_cast<int32_t>((*args)[i].number); };
    auto u8 = [&](size_t i) { return static_cast<uint8_t>((*args)[i].number); };
    int32_t r = 0;
    // A C++ call needs its types at compile time, so each combination of kinds has its own branch.
    // An export of a new shape, such as "is", needs a new branch here; until then it ends in the
    // error below without being called.
    if (kinds.empty())
        CallTyped<>(f, wantResult, &r);
    else if (kinds == "i")
        CallTyped<int32_t>(f, wantResult, &r, i32(0));
    else if (kinds == "b")
        CallTyped<uint8_t>(f, wantResult, &r, u8(0));
    else if (kinds == "s")
        CallTyped<char *>(f, wantResult, &r, buffers[0].data());
    else if (kinds == "h")
        CallTyped<void *>(f, wantResult, &r, host);
    else if (kinds == "ibh")
        CallTyped<int32_t, uint8_t, void *>(f, wantResult, &r, i32(0), u8(1), host);
    else {
        *error = "No call form for the arguments of " + name;
        return false;
    }
    // b advances only on text arguments, which keeps it in step with buffers, where the other
    // kinds have no entry. Each text is read back up to its first zero byte.
    size_t b = 0;
    for (ExportArgument &a : *args) {
        if (a.kind == ExportArgument::Kind::Text)
            a.text = std::string(buffers[b++].data());
    }
    *result = r;
    return true;
}

// Makes the call initDll(kCheckValue, 1, host), which is the "ibh" form of Call. True says only
// that the call took place; whether the system accepted the start is in *result and Started().
bool MacroProgram::Start(int32_t *result, std::string *error) {
    // The raster plug-ins are loaded under their file names before the system starts, so that
    // it finds the grids already displayed.
    host_.LoadRasterHandlers();
    std::vector<ExportArgument> args(3);
    args[0].kind = ExportArgument::Kind::Int;
    args[0].number = Host::kCheckValue;
    args[1].kind = ExportArgument::Kind::Byte;
    args[1].number = 1;
    args[2].kind = ExportArgument::Kind::Host;
    if (!Call("initDll", &args, true, result, error))
        return false;
    // Both 0 and 1 count as a start. After any other result Stop does nothing, so clearDll is not
    // called for a system that refused.
    started_ = *result == 0 || *result == 1;
    return true;
}

// May be called repeatedly: a stop line, the end of the script and the destructors all come here,
// and only the first call after a start reaches clearDll.
void MacroProgram::Stop() {
    if (!started_)
        return;
    // Cleared before the call, so that a Stop made from within clearDll returns at once.
    started_ = false;
    std::vector<ExportArgument> none;
    int32_t r = 0;
    std::string error;
    Call("clearDll", &none, false, &r, &error);
}

// The handler has no return value, so a failed call is kept in lastFailure_, where the script
// runner looks for it after a click, drag or drawing. It is cleared first, so that it tells of
// this use alone.
void MacroProgram::ToolUsed(const ToolDefinition &tool) {
    std::vector<ExportArgument> none;
    int32_t r = 0;
    lastFailure_.clear();
    Call(tool.exportName, &none, false, &r, &lastFailure_);
}

void MacroProgram::MenuItemChosen(const MenuItemDefinition &item) {
    std::vector<ExportArgument> none;
    int32_t r = 0;
    lastFailure_.clear();
    Call(item.exportName, &none, false, &r, &lastFailure_);
}

// --- The script runner ---

namespace {

// Ends the run: Runner::Run catches it, reports it with the script's name and line number, and
// returns 1.
class ScriptFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The numbers depend on the kind: three for pen (width, pattern, colour) and font (style, size,
// colour), six for brush, none for open. Runner::Answer checks the count before it queues an
// answer.
struct DialogAnswer {
    std::string kind; // pen, brush, font, open, cancel
    std::vector<int32_t> numbers;
    std::string text;
};

// Plays the user in the host's dialogs from one queue shared by all kinds, so a script must give
// its answers in the order in which the dialogs will open. The methods index numbers unchecked and
// rely on the count check in Runner::Answer.
class ScriptDialogs : public HostDialogs {
public:
    std::deque<DialogAnswer> answers;

    bool LineStyle(int64_t, int32_t *w, int32_t *p, int32_t *c) override {
        DialogAnswer a;
        if (!Take("pen", &a))
            return false;
        *w = a.numbers[0];
        *p = a.numbers[1];
        *c = a.numbers[2];
        return true;
    }
    bool RegionStyle(int64_t, int32_t brush[3], int32_t pen[3]) override {
        DialogAnswer a;
        if (!Take("brush", &a))
            return false;
        // The first three numbers are the brush and the last three the border pen: "brush 2 255 0
        // 1 2 0" gives brush {2, 255, 0} and pen {1, 2, 0}.
        for (int i = 0; i < 3; ++i) {
            brush[i] = a.numbers[static_cast<size_t>(i)];
            pen[i] = a.numbers[static_cast<size_t>(i + 3)];
        }
        return true;
    }
    bool TextStyle(int64_t, std::string *name, int32_t *style, int32_t *size,
                   int32_t *colour) override {
        DialogAnswer a;
        if (!Take("font", &a))
            return false;
        *name = a.text;
        *style = a.numbers[0];
        *size = a.numbers[1];
        *colour = a.numbers[2];
        return true;
    }
    bool OpenTable(int64_t, std::string *path) override {
        DialogAnswer a;
        if (!Take("open", &a))
            return false;
        *path = a.text;
        return true;
    }

private:
    // The next answer; a dialog without one, or of another kind, is cancelled.
    bool Take(const std::string &kind, DialogAnswer *a) {
        if (answers.empty())
            return false;
        *a = answers.front();
        // Removed before the kinds are compared, so an answer of the wrong kind is used up as
        // well. With a pen answer in front, a font dialog is cancelled and the pen answer is gone.
        answers.pop_front();
        // The kind "nodialog" equals none of the kinds asked for, which is how a script cancels a
        // dialog on purpose.
        return a->kind == kind;
    }
};

// The carriage return is included because getline leaves it at the end of each line of a script
// with Windows line ends.
std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s);
}

// Splits at white space only. An empty rest gives an empty list, so the callers have to check the
// count themselves.
std::vector<double> Numbers(const std::string &rest, const std::string &what) {
    std::istringstream in(rest);
    std::vector<double> v;
    std::string word;
    while (in >> word) {
        double d = 0;
        if (!Variant::ParseNumber(word, &d))
            throw ScriptFailure("not a number in " + what + ": " + word);
        v.push_back(d);
    }
    return v;
}

// Returns 0 for a word that is no message box button. Runner::Answer relies on this to tell box
// answers from dialog answers, and 0 is free because the Windows button ids start at 1.
int AnswerId(const std::string &word) {
    static const std::pair<const char *, int> kAnswers[] = {
        {"ok", win::IDOK},       {"cancel", win::IDCANCEL}, {"abort", win::IDABORT},
        {"retry", win::IDRETRY}, {"ignore", win::IDIGNORE}, {"yes", win::IDYES},
        {"no", win::IDNO}};
    for (const auto &[n, id] : kAnswers) {
        if (SameWord(word, n))
            return id;
    }
    return 0;
}

// A message box that reports a failure: one with the error icon (MB_ICONERROR, which
// MB_ICONSTOP and MB_ICONHAND also are), or the system's report of a failure caught at one of
// its exports, "Error in <tool>: <text>", which it shows in its plain information box.
bool IsErrorBox(const std::string &text, unsigned type) {
    // Only the icon bits are compared, so an error box is recognised whatever buttons it has, for
    // instance with MB_YESNO added.
    if ((type & win::MB_ICONMASK) == win::MB_ICONERROR)
        return true;
    static const std::string_view kFailure = "Error in ";
    // The size must exceed the prefix, so the bare prefix with nothing after it does not count as
    // a report.
    return text.size() > kFailure.size() &&
           SameWord(std::string_view(text).substr(0, kFailure.size()), kFailure);
}

// Gives the name for the log only; an id outside these seven is shown as "?".
const char *AnswerName(int id) {
    switch (id) {
    case win::IDOK:
        return "OK";
    case win::IDCANCEL:
        return "Cancel";
    case win::IDABORT:
        return "Abort";
    case win::IDRETRY:
        return "Retry";
    case win::IDIGNORE:
        return "Ignore";
    case win::IDYES:
        return "Yes";
    case win::IDNO:
        return "No";
    }
    return "?";
}

// Runs one script against a host. For its lifetime it stands in for the user and the macro side:
// it answers message boxes and dialogs from queues and passes tool and menu events to its macro
// program. The host and both streams are held by reference and must outlive it.
class Runner {
public:
    Runner(Host &host, std::ostream &out, std::ostream &err, std::string scriptDir)
        : host_(host), out_(out), err_(err), macro_(host), scriptDir_(std::move(scriptDir)) {
        // The hook captures this, so it must not stay installed after the runner is gone. The hook
        // it replaces is kept and put back by the destructor.
        previousHook_ = win::SetMessageBoxHook(
            [this](void *, const std::string &text, const std::string &caption, unsigned type) {
                int answer = win::DefaultMessageBoxAnswer(type);
                // Each box takes the next queued answer, whatever buttons it shows. With an empty
                // queue it gets the default for its type, and the log marks that.
                bool given = !messageAnswers_.empty();
                if (given) {
                    answer = messageAnswers_.front();
                    messageAnswers_.pop_front();
                }
                out_ << "message \"" << caption << "\": " << text << " -> " << AnswerName(answer)
                     << (given ? "" : " (default)") << "\n";
                // Only the first error box is kept, and later ones do not replace it. The hook
                // cannot fail the line itself, so it leaves the text for Run to find.
                if (IsErrorBox(text, type) && errorBox_.empty())
                    errorBox_ = "error box \"" + caption + "\": " + text;
                return answer;
            });
        host_.SetMacroHandlers(&macro_);
        host_.SetDialogs(&dialogs_);
    }
    ~Runner() {
        // Run returns early on a failure, so the system may still be running here. It is stopped
        // while the hook and the dialogs are in place, so that boxes shown by clearDll are still
        // answered by this runner. The host lets go of macro_ and dialogs_ before they are
        // destroyed.
        macro_.Stop();
        host_.SetMacroHandlers(nullptr);
        host_.SetDialogs(nullptr);
        win::SetMessageBoxHook(std::move(previousHook_));
    }

    // Returns 0 when the whole script passed and 1 at the first failure; the lines after a failed
    // one are not run. The name is used only in the messages.
    int Run(std::string_view text, const std::string &name) {
        std::istringstream in{std::string(text)};
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            try {
                Line(Expand(Trim(line)));
                // The system reports many failures only in a box: the line that showed an
                // error box failed, whatever it answered.
                if (!errorBox_.empty())
                    throw ScriptFailure(errorBox_);
            } catch (const ScriptFailure &f) {
                err_ << name << ":" << number << ": " << f.what() << "\n";
                return 1;
            }
        }
        // The end of the script stops the system as a stop line does; a failure it shows there
        // fails the run as well.
        macro_.Stop();
        // Each line was checked in the loop, so a text found here comes from the stop just above.
        if (!errorBox_.empty()) {
            err_ << name << ": at the end: " << errorBox_ << "\n";
            return 1;
        }
        return 0;
    }

private:
    // Replaces the four names wherever they occur in the line, in the order of the table. Any
    // other ${...} stays as it is.
    std::string Expand(std::string line) const {
        const std::pair<const char *, std::string> kNames[] = {
            {"${SCRIPTDIR}", scriptDir_},
            {"${BIN}", host_.Options().programDirectory},
            {"${APPDIR}", host_.Options().applicationDirectory},
            {"${TEMP}", win::GetTempPath()},
        };
        for (const auto &[n, v] : kNames) {
            for (size_t at = line.find(n); at != std::string::npos; at = line.find(n, at)) {
                // Expansions go into string literals of statements: no quotes, no controls.
                if (!QuoteMB(v) || v.find('"') != std::string::npos)
                    throw ScriptFailure(std::string(n) + " cannot be used in a statement: " + v);
                line.replace(at, std::strlen(n), v);
                // The search goes on behind the inserted text. Otherwise a value that contains its
                // own name would be replaced without end.
                at += v.size();
            }
        }
        return line;
    }

    // Carries out one line by its first word. A line that starts with none of the runner's words
    // goes to the host whole, as a statement of the host language.
    void Line(const std::string &line) {
        if (line.empty() || line[0] == '#')
            return;
        std::string word = line.substr(0, line.find_first_of(" \t"));
        std::string rest = Trim(line.substr(word.size()));
        if (word == "?") {
            out_ << rest << " = " << Eval(rest) << "\n";
        } else if (word == "expect") {
            // The first " == " splits the line, so the expression cannot contain one itself. Since
            // the rest was trimmed, "expect a ==" has no match and is refused; an empty text has
            // to be written as "".
            size_t at = rest.find(" == ");
            if (at == std::string::npos)
                throw ScriptFailure("expect needs \"<expression> == <text>\"");
            std::string expression = Trim(rest.substr(0, at));
            std::string wanted = Trim(rest.substr(at + 4));
            // Quotes keep spaces at either end of the wanted text, which Trim removes from a bare
            // one.
            if (!wanted.empty() && wanted[0] == '"') {
                std::optional<std::string> t = UnquoteMB(wanted);
                if (!t)
                    throw ScriptFailure("expect: a text in quotes is one literal: " + wanted);
                wanted = *t;
            }
            std::string got = Eval(expression);
            // The comparison is of exact text, not of numbers: "1" and "1.0" differ.
            if (got != wanted)
                throw ScriptFailure("expected " + expression + " == \"" + wanted + "\", got \"" +
                                    got + "\"");
            out_ << expression << " == \"" << got << "\"\n";
        } else if (word == "fail") {
            std::string error;
            // The reverse of a plain statement line: here the line fails when the statement
            // succeeds. What such a statement did before that remains in effect.
            if (host_.Application().Do(rest, &error) == 0)
                throw ScriptFailure("the statement was not refused: " + rest);
            out_ << "refused: " << error << "\n";
        } else if (word == "load") {
            std::string error;
            if (!macro_.Load(rest, &error))
                throw ScriptFailure(error);
        } else if (word == "start") {
            int32_t result = 0;
            std::string error;
            if (!macro_.Start(&result, &error))
                throw ScriptFailure(error);
            out_ << "initDll -> " << result << "\n";
            // Tested after the output above, so that the log shows the result of a refused start
            // too.
            if (!macro_.Started())
                throw ScriptFailure("initDll refused the start: " + std::to_string(result));
        } else if (word == "stop") {
            macro_.Stop();
        } else if (word == "call") {
            Call(rest);
        } else if (word == "tool") {
            Do("Run Menu Command ID " + rest);
        } else if (word == "click" || word == "drag" || word == "polyline" || word == "region") {
            // A click takes 2 numbers and a drag 4. A polyline or region takes an even count of at
            // least 4: "polyline 0 0 10 0 10 10" has 6 numbers and makes 3 points.
            std::vector<double> v = Numbers(rest, word);
            std::string error;
            bool ok = false;
            if (word == "click" && v.size() == 2) {
                ok = host_.Click(v[0], v[1], &error);
            } else if (word == "drag" && v.size() == 4) {
                ok = host_.Drag(v[0], v[1], v[2], v[3], &error);
            } else if ((word == "polyline" || word == "region") && v.size() >= 4 &&
                       v.size() % 2 == 0) {
                std::vector<std::pair<double, double>> points;
                for (size_t i = 0; i < v.size(); i += 2)
                    points.push_back({v[i], v[i + 1]});
                ok = host_.Draw(points, word == "region", &error);
            } else {
                // ok is still false here, so the check below reports this text.
                error = "wrong number of coordinates";
            }
            if (!ok)
                throw ScriptFailure(word + ": " + error);
            // The host call can succeed although the tool's export could not be called, because
            // ToolUsed reports nothing back to the host. That failure is picked up here.
            if (!macro_.LastFailure().empty())
                throw ScriptFailure(word + ": " + macro_.LastFailure());
        } else if (word == "pointer") {
            std::vector<double> v = Numbers(rest, word);
            if (v.size() != 2)
                throw ScriptFailure("pointer needs x and y");
            host_.PointerAt(v[0], v[1]);
        } else if (word == "answer") {
            Answer(rest);
        } else {
            Do(line);
        }
    }

    void Do(const std::string &statements) {
        std::string error;
        if (host_.Application().Do(statements, &error) != 0)
            throw ScriptFailure(error);
    }

    std::string Eval(const std::string &expression) {
        Variant v;
        std::string error;
        if (host_.Application().Eval(expression, &v, &error) != 0)
            throw ScriptFailure(error);
        return v.Text();
    }

    // call <name>(<args>) [-> int]; args: integers, u8:<n>, "texts", host.
    void Call(const std::string &rest) {
        bool wantResult = false;
        std::string spec = rest;
        size_t arrow = spec.rfind("->");
        if (arrow != std::string::npos) {
            if (Trim(spec.substr(arrow + 2)) != "int")
                throw ScriptFailure("call: the result kind is \"int\"");
            wantResult = true;
            spec = Trim(spec.substr(0, arrow));
        }
        size_t open = spec.find('(');
        // An empty spec has no parenthesis, so the first test ends the condition before back()
        // would be applied to an empty string.
        if (open == std::string::npos || spec.back() != ')')
            throw ScriptFailure("call needs <export>(<arguments>)");
        std::string name = Trim(spec.substr(0, open));
        std::vector<ExportArgument> args;
        // The 2 stands for the two parentheses: "name(5)" has 7 characters with the opening one at
        // 4, which leaves one character from position 5, the "5".
        TokenCursor c(spec.substr(open + 1, spec.size() - open - 2));
        try {
            while (!c.AtEnd()) {
                ExportArgument a;
                bool negative = c.AcceptPunct("-");
                if (c.Peek().kind == TokenKind::Number) {
                    // The sign was read as a token of its own and is applied here. A fraction is
                    // cut off, so 2.7 becomes 2 and -2.7 becomes -2.
                    a.number = static_cast<int64_t>(c.Next().number) * (negative ? -1 : 1);
                } else if (c.Peek().kind == TokenKind::String) {
                    a.kind = ExportArgument::Kind::Text;
                    a.text = c.Next().text;
                } else if (c.AcceptWord("host")) {
                    a.kind = ExportArgument::Kind::Host;
                } else if (c.AcceptWord("u8")) {
                    c.ExpectPunct(":");
                    a.kind = ExportArgument::Kind::Byte;
                    a.number = static_cast<int64_t>(c.Next().number);
                } else {
                    c.Unexpected("argument");
                }
                args.push_back(std::move(a));
                if (!c.AtEnd())
                    c.ExpectPunct(",");
            }
        } catch (const std::exception &e) {
            // Errors of the token cursor become script failures, so that Run reports them with the
            // line number.
            throw ScriptFailure(std::string("call: ") + e.what());
        }
        int32_t result = 0;
        std::string error;
        if (!macro_.Call(name, &args, wantResult, &result, &error))
            throw ScriptFailure(error);
        if (wantResult)
            out_ << name << " -> " << result << "\n";
        // Each text argument is shown as it stands after the call, including one that the export
        // left unchanged.
        for (const ExportArgument &a : args) {
            if (a.kind == ExportArgument::Kind::Text)
                out_ << name << " wrote \"" << a.text << "\"\n";
        }
    }

    // Fills two separate queues: a button word answers a message box, everything else a dialog.
    // Hence "cancel" is meant for a box, while "nodialog" cancels a dialog.
    void Answer(const std::string &rest) {
        std::string kind = rest.substr(0, rest.find(' '));
        std::string values = Trim(rest.substr(kind.size()));
        if (int id = AnswerId(kind)) {
            messageAnswers_.push_back(id);
            return;
        }
        DialogAnswer a;
        // Lower-cased because ScriptDialogs compares the kinds exactly.
        a.kind = Lower(kind);
        if (a.kind == "font" || a.kind == "open") {
            TokenCursor c(values);
            a.text = c.ExpectString("a text in quotes");
            // Keeps what follows the quoted text: from "Arial" 0 12 255 the numbers 0 12 255
            // remain.
            values = std::string(values.substr(c.Peek().offset));
        }
        for (double d : Numbers(values, "answer"))
            a.numbers.push_back(static_cast<int32_t>(d));
        // The count has to match exactly, since the dialogs read their numbers without a check of
        // their own. For open and nodialog it is 0, so stray numbers after a path are refused.
        size_t need = a.kind == "pen" || a.kind == "font" ? 3 : a.kind == "brush" ? 6 : 0;
        if ((a.kind != "pen" && a.kind != "brush" && a.kind != "font" && a.kind != "open" &&
             a.kind != "nodialog") ||
            a.numbers.size() != need)
            throw ScriptFailure("answer: ok, cancel, yes, no, abort, retry, ignore, pen w p c, "
                                "brush p f b w p c, font \"name\" style size colour, open "
                                "\"path\" or nodialog");
        dialogs_.answers.push_back(std::move(a));
    }

    Host &host_;
    std::ostream &out_;
    std::ostream &err_;
    MacroProgram macro_;
    ScriptDialogs dialogs_;
    std::deque<int> messageAnswers_;
    std::string errorBox_; // the first error box of the run: its caption and text
    win::MessageBoxHook previousHook_;
    std::string scriptDir_;
};

} // namespace

int RunScriptText(Host &host, std::string_view text, const std::string &name, std::ostream &out,
                  std::ostream &err) {
    std::string dir = win::DirectoryOf(name);
    // The last character, the separator, is dropped so that scripts can write ${SCRIPTDIR}/x. A
    // name without a directory part gives ".".
    Runner runner(host, out, err, dir.size() > 1 ? dir.substr(0, dir.size() - 1) : ".");
    return runner.Run(text, name);
}

// Reads the whole file before the first line runs, so a script that changes its own file does not
// affect the run. An unreadable file returns 1, the same as a failed script.
int RunScript(Host &host, const std::string &path, std::ostream &out, std::ostream &err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << path << ": cannot be read\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string dir = win::DirectoryOf(path);
    Runner runner(host, out, err, dir.size() > 1 ? dir.substr(0, dir.size() - 1) : ".");
    return runner.Run(text.str(), path);
}

} // namespace ovhost
