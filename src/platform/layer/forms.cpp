/*
 * Builds forms from stored descriptions, scales them, and carries the application from start-up to
 * the release of its main form. A description becomes owned components whose clicks are bound by
 * handler name; DispatchClick later runs them and passes what they throw to the application. Until
 * the main window is up, a terminate handler turns an escaping failure into an error message and
 * an exit.
 */
#include "platform/layer/forms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/layer/dialogs.h"
#include "platform/layer/sysutils.h"

void TButton::Click() {
    if (OnClick) OnClick(this);
}

std::vector<TButton*> TForm::Buttons() const {
    std::vector<TButton*> buttons;
    for (const auto& component : Components())
        if (auto* button = dynamic_cast<TButton*>(component.get())) buttons.push_back(button);
    // Stable, so that buttons with equal tab orders stay in creation order.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](TButton* a, TButton* b) { return a->TabOrder < b->TabOrder; });
    return buttons;
}

void TForm::ScaleBy(int M, int D) {
    if (M == D || D == 0) return;
    auto scale = [&](int& value) {
        // Rounds to nearest, halves away from zero, for a positive D: at 120 / 96 a height of -11
        // gives (-1320 - 48) / 96 = -14. The wide product cannot overflow before the division.
        value =
            static_cast<int>((static_cast<long long>(value) * M + (value < 0 ? -D : D) / 2) / D);
    };
    scale(ClientWidth);
    scale(ClientHeight);
    scale(Font.Height);
    for (TButton* button : Buttons()) {
        scale(button->Left);
        scale(button->Top);
        scale(button->Width);
        scale(button->Height);
    }
    PixelsPerInch = PixelsPerInch * M / D;
}

namespace {

void ReadButton(TButton& button, const TComponentDescription& d,
                const std::map<std::string, TNotifyEvent>& handlers) {
    button.Left = d.Left;
    button.Top = d.Top;
    button.Width = d.Width;
    button.Height = d.Height;
    button.Caption = d.Caption;
    button.TabOrder = d.TabOrder;
    // A button without a handler name keeps an empty OnClick, which Click passes over.
    if (d.OnClick.empty()) return;
    auto handler = handlers.find(d.OnClick);
    if (handler == handlers.end()) throw Exception("Invalid property value: " + d.OnClick);
    button.OnClick = handler->second;
}

void ReadDialog(TOpenDialog& dialog, const TComponentDescription& d) {
    dialog.DefaultExt = d.DefaultExt;
    dialog.FileName = d.FileName;
    dialog.Filter = d.Filter;
}

}  // namespace

void TForm::ReadDescription(const TFormDescription& d,
                            const std::map<std::string, TNotifyEvent>& handlers) {
    Name = d.Name;
    Left = d.Left;
    Top = d.Top;
    ClientWidth = d.ClientWidth;
    ClientHeight = d.ClientHeight;
    Caption = d.Caption;
    Color = d.Color;
    Font = d.Font;
    OldCreateOrder = d.OldCreateOrder;
    PixelsPerInch = d.PixelsPerInch;
    TextHeight = d.TextHeight;
    // Components are added to those the form already owns, so a second reading would double them.
    // Each is owned before its properties are read; if that throws, the form still destroys it.
    for (const TComponentDescription& c : d.Components) {
        TComponent* component = nullptr;
        if (c.ClassName == "TButton") {
            auto* button = Own<TButton>();
            ReadButton(*button, c, handlers);
            component = button;
        } else if (c.ClassName == "TOpenDialog" || c.ClassName == "TSaveDialog") {
            TOpenDialog* dialog =
                c.ClassName == "TSaveDialog" ? Own<TSaveDialog>() : Own<TOpenDialog>();
            ReadDialog(*dialog, c);
            component = dialog;
        } else {
            throw Exception("Class " + c.ClassName + " not found");
        }
        component->Name = c.Name;
    }
}

// The application object.

namespace {

// A failure that escapes the start-up sequence ends the program here.
[[noreturn]] void StartupFailed() {
    std::string message = "Unknown exception";
    // In a terminate handler the current exception is the one that escaped; there is none when
    // terminate was called directly, and the default text stands.
    if (std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
    }
    try {
        widgets::ShowErrorBox("Application Error", WithFullStop(message), false);
    } catch (...) {
        // Not through the streams: they make a program that is linked with
        // its run-time library (on Windows) several times larger.
        std::fputs(("Application Error: " + WithFullStop(message) + "\n").c_str(), stderr);
    }
    // A terminate handler must not return. This exit runs no static destructors or atexit
    // functions, which could meet a half-started program.
    std::_Exit(1);
}

}  // namespace

TApplication::TApplication() {
    Title = TitleFromFileName(widgets::ExecutableFileName());
    // The handler replaced is kept, for Run to put back.
    before_startup_ = std::set_terminate(&StartupFailed);
}

void TApplication::Run() {
    // With no main form there is no window to wait for, so start-up ends here.
    if (!MainForm) {
        std::set_terminate(before_startup_);
        return;
    }
    // Start-up ends when the main window is up and the loop begins.
    widgets::RunMainWindow(*MainForm, [this] { std::set_terminate(before_startup_); });
    TForm* form = MainForm;
    // Cleared first, so that nothing reaches the form through MainForm while it is being
    // destroyed.
    MainForm = nullptr;
    DestroyComponent(form);
}

void TApplication::HandleException(std::exception_ptr error) {
    try {
        // Rethrown to sort the failure by its type; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // the silent kind
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown exception");
    }
}

void TApplication::ShowException(const std::string& message) {
    widgets::ShowErrorBox(Title, WithFullStop(message), true);
}

// Never deleted, so it outlasts static destruction. A static initialiser in another file may run
// before this one and find it null.
TApplication* Application = new TApplication;

void DispatchClick(TButton& button) {
    try {
        button.Click();
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
}

std::string TitleFromFileName(const std::string& path) {
    // By characters of the system's code page: a double-byte character's
    // second byte may be that of "\" or of a capital letter.
    size_t start = 0;
    // CharacterSize must give at least 1, or the loop would not advance.
    for (size_t i = 0; i < path.size(); i += widgets::CharacterSize(path, i))
        if (path[i] == '/' || path[i] == '\\') start = i + 1;
    std::string title;
    // "/opt/MyTool.bin" gives "Mytool"; a name that starts with a full stop gives an empty title.
    for (size_t i = start; i < path.size() && path[i] != '.';) {
        const size_t size = widgets::CharacterSize(path, i);
        if (title.size() + size > 255) break;  // never half a character
        std::string character = path.substr(i, size);
        if (i > start && size == 1 && character[0] >= 'A' && character[0] <= 'Z')
            character[0] = static_cast<char>(character[0] - 'A' + 'a');
        title += character;
        i += size;
    }
    return title;
}

std::string WithFullStop(const std::string& message) {
    // Compared unsigned, so that a byte above 127 ranks above "." and gets its full stop. "Done!"
    // stays as it is, "Sure?" becomes "Sure?.".
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}
