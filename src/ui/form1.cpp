/*
 * Builds the window from the stored description TFORM1, binding its click handler names to the
 * methods, and then looks up the components by name, so the description has to be read first.
 */
#include "ui/form1.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
    ReadDescription(TFORM1, {
                                {"Button1Click", [this](TObject* s) { Button1Click(s); }},
                                {"Button2Click", [this](TObject* s) { Button2Click(s); }},
                                {"Button3Click", [this](TObject* s) { Button3Click(s); }},
                            });
    // The cast gives null where the component found is of another class.
    OpenDialog1 = dynamic_cast<TOpenDialog*>(FindComponent("OpenDialog1"));
    SaveDialog1 = dynamic_cast<TSaveDialog*>(FindComponent("SaveDialog1"));
    Button1 = dynamic_cast<TButton*>(FindComponent("Button1"));
    Button2 = dynamic_cast<TButton*>(FindComponent("Button2"));
    Button3 = dynamic_cast<TButton*>(FindComponent("Button3"));
}
