// The main window as designed, at 96 pixels per inch.
#include "ui/form1.h"

namespace {

// The on_click text must match a handler name in the table that TForm1's constructor passes to
// ReadDescription, and the name must match the one it looks up.
TComponentDescription Button(const char* name, int top, int height, const char* caption,
                             int tab_order, const char* on_click) {
    TComponentDescription button;
    button.ClassName = "TButton";
    button.Name = name;
    button.Left = 8;
    button.Top = top;
    button.Width = 225;
    button.Height = height;
    button.Caption = caption;
    button.TabOrder = tab_order;
    button.OnClick = on_click;
    return button;
}

TComponentDescription FileDialog(const char* class_name, const char* name) {
    TComponentDescription dialog;
    dialog.ClassName = class_name;
    dialog.Name = name;
    dialog.DefaultExt = "*.INI";
    dialog.FileName = "CUR.INI";
    dialog.Filter = "Configuration File(*.INI)|*.INI";
    return dialog;
}

TFormDescription Describe() {
    TFormDescription form;
    form.ClassName = "TForm1";
    form.Name = "Form1";
    form.Left = 0;
    form.Top = 0;
    form.ClientWidth = 242;
    form.ClientHeight = 190;
    form.Caption = "Form1";
    form.Color = clBtnFace;
    // A negative height measures the characters without their internal leading: 11 pixels is about
    // 8 points at 96 pixels per inch (8 * 96 / 72 = 10.67).
    form.Font = {"Tahoma", -11, {}, clWindowText, DEFAULT_CHARSET};
    form.OldCreateOrder = false;
    form.PixelsPerInch = 96;
    form.TextHeight = 13;
    // The last button ends at 127 + 58 = 185, within the client height of 190.
    form.Components = {
        Button("Button1", 8, 49, "Save Current Configuration to File", 0, "Button1Click"),
        Button("Button2", 64, 57, "Load Configuration from File", 1, "Button2Click"),
        Button("Button3", 127, 58, "Use Default CUR.INI", 2, "Button3Click"),
        FileDialog("TOpenDialog", "OpenDialog1"),
        FileDialog("TSaveDialog", "SaveDialog1"),
    };
    return form;
}

}  // namespace

// Filled during static initialisation, so no form may be built from another file's static
// initialiser, which could run earlier.
const TFormDescription TFORM1 = Describe();
