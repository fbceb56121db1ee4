// The program's one window: three buttons, one for each action, and the
// two file dialogs through which the actions ask for a path.
#pragma once

#include "platform/layer/dialogs.h"
#include "platform/layer/forms.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner);

    TOpenDialog* OpenDialog1 = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;

    void Button1Click(TObject* Sender);  // save the mode in force to a chosen file
    void Button2Click(TObject* Sender);  // load a chosen file and apply it
    void Button3Click(TObject* Sender);  // load CUR.INI from the current directory and apply it
};

extern TForm1* Form1;

// The window's stored description.
extern const TFormDescription TFORM1;
