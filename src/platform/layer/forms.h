// Forms, buttons and the application object of the component layer.
#pragma once

#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/layer/classes.h"
#include "platform/layer/widgets.h"

enum TColor { clBtnFace, clWindowText };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
constexpr int DEFAULT_CHARSET = 1;

struct TFont {
    std::string Name = "Tahoma";
    int Height = -11;  // negative: pixels without the internal leading
    std::set<TFontStyle> Style;
    TColor Color = clWindowText;
    int Charset = DEFAULT_CHARSET;
};

enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };

// A picture in 8-bit red, green, blue and alpha, row by row from the top.
struct TIcon {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Rgba;
};

// The program's icon, a resource that the program provides: 32 x 32.
const TIcon& ProgramIcon();
// The same picture drawn for `size` pixels square (16 to 256), its edges on
// whole pixels at each size rather than scaled from another.
TIcon ProgramIconAt(int size);

class TButton : public TComponent {
public:
    using TComponent::TComponent;
    int Left = 0, Top = 0, Width = 75, Height = 25;
    std::string Caption;
    int TabOrder = 0;
    bool Default = false;
    bool Cancel = false;
    std::set<TAnchorKind> Anchors = {akLeft, akTop};
    TNotifyEvent OnClick;

    // Runs OnClick with this button as the sender.
    void Click();
};

// A form's stored description: its properties and its components'.
struct TComponentDescription {
    std::string ClassName;
    std::string Name;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::string Caption;
    int TabOrder = 0;
    std::string OnClick;  // the name of the form's handler
    std::string DefaultExt, FileName, Filter;
};

struct TFormDescription {
    std::string ClassName;
    std::string Name;
    int Left = 0, Top = 0;
    int ClientWidth = 0, ClientHeight = 0;
    std::string Caption;
    TColor Color = clBtnFace;
    TFont Font;
    bool OldCreateOrder = false;
    int PixelsPerInch = 96;
    int TextHeight = 13;
    std::vector<TComponentDescription> Components;
};

class TForm : public TComponent {
public:
    using TComponent::TComponent;

    std::string Caption;
    int Left = 0, Top = 0;
    int ClientWidth = 0, ClientHeight = 0;
    TColor Color = clBtnFace;
    TFont Font;
    bool OldCreateOrder = false;
    int PixelsPerInch = 96;
    int TextHeight = 13;
    TPosition Position = poDefaultPosOnly;
    TBorderStyle BorderStyle = bsSizeable;
    std::set<TBorderIcon> BorderIcons = {biSystemMenu, biMinimize, biMaximize};
    bool Scaled = true;
    bool AutoScroll = false;

    // The form's buttons in tab order.
    std::vector<TButton*> Buttons() const;

    // Scales the font, the client area and every button by M / D.
    void ScaleBy(int M, int D);

protected:
    // Builds the form from its description; `handlers` name the methods that
    // the description's events refer to. Raises Exception on a description
    // that names an unknown class or handler.
    void ReadDescription(const TFormDescription& description,
                         const std::map<std::string, TNotifyEvent>& handlers);
};

class TApplication : public TComponent {
public:
    // The platform's start-up: the title from the executable's name, and
    // start-up failures shown as "Application Error" with exit code 1.
    TApplication();

    std::string Title;
    TForm* MainForm = nullptr;

    void Initialize() {}  // nothing is registered on it

    // Creates a form owned by the application; the first is the main form.
    template <typename T>
    void CreateForm(T*& Reference) {
        widgets::Open();
        Reference = Own<T>();
        if (!MainForm) MainForm = Reference;
    }

    // The message loop: shows the main form, runs until it is closed, then
    // releases it with its components. Start-up ends once the window is up:
    // a later fatal failure is no start-up failure.
    void Run();

    // The default display of exceptions: the silent kind is dropped, any
    // other is shown in an error box.
    void HandleException(std::exception_ptr error);
    void ShowException(const std::string& message);

private:
    std::terminate_handler before_startup_ = nullptr;
};

extern TApplication* Application;

// A button click as the message loop dispatches it: a failure that escapes
// the handler goes to the application's default display of exceptions.
void DispatchClick(TButton& button);

// The title a program of this file gets: the name without its folder, cut
// at its first full stop, every character after the first in lower case.
std::string TitleFromFileName(const std::string& path);

// The message as an error box shows it: a full stop is added unless the
// message is empty or ends in a character at or below "." in byte value.
std::string WithFullStop(const std::string& message);
