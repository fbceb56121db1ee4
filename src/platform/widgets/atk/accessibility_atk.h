// The program's windows for screen readers and other assistive technologies
// (accessibility_atk.cpp), and what a widget of the windows' toolkit tells
// them beyond what FLTK itself knows.
#pragma once

#include <string>

namespace atk_backend {

// Makes the program's windows known to screen readers and other assistive
// technologies through the session's accessibility bus, when there is one
// and its libraries are installed; otherwise does nothing. Called once the
// main window is painted, so that start-up does not wait for it.
void StartAccessibility();

// A widget whose text a screen reader hears whole, rather than its label:
// text that the widget draws in lines of its own.
class AccessibleText {
public:
    virtual const std::string& Text() const = 0;

protected:
    ~AccessibleText() = default;
};

// A window that shows one message: a screen reader hears what kind of
// message it is before the message itself, as in GTK's message dialogs.
class AccessibleMessage {
public:
    // The message's kind as those dialogs name it: "Error", "Information".
    virtual const char* MessageKind() const = 0;

protected:
    ~AccessibleMessage() = default;
};

// A picture that says something (the error box's icon): its description.
class AccessibleImage {
public:
    virtual const char* ImageDescription() const = 0;

protected:
    ~AccessibleImage() = default;
};

}  // namespace atk_backend
