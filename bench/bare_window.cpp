// A bare FLTK window with three buttons: the yardstick for the program's
// start-up time and memory.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

int main() {
    Fl_Double_Window window(242, 190, "Form1");
    new Fl_Button(8, 8, 225, 49, "Save Current Configuration to File");
    new Fl_Button(8, 64, 225, 57, "Load Configuration from File");
    new Fl_Button(8, 127, 225, 58, "Use Default CUR.INI");
    window.end();
    window.show();
    return Fl::run();
}
