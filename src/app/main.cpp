// Start-up: the application object, the main window, the message loop.
#include "platform/layer/forms.h"
#include "ui/form1.h"

int main() {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
