#include "doubles/headless_widgets.h"

#include "platform/layer/forms.h"
#include "platform/layer/sysutils.h"
#include "platform/layer/winapi.h"

// Made on first use: the application object asks for the executable's name
// while the program's globals are still being made.
HeadlessScript& TheHeadlessScript() {
    static HeadlessScript script;
    return script;
}

void ResetHeadless() {
    TheHeadlessScript() = HeadlessScript();
}

namespace widgets {

void Open() {
    if (!TheHeadlessScript().open_failure.empty())
        throw Exception(TheHeadlessScript().open_failure);
}

std::string ExecutableFileName() {
    return TheHeadlessScript().executable;
}

size_t CharacterSize(const std::string&, size_t) {
    return 1;
}

void RunMainWindow(TForm& form, const std::function<void()>& shown) {
    ++TheHeadlessScript().windows_run;
    shown();
    for (const std::string& name : TheHeadlessScript().clicks)
        if (auto* button = dynamic_cast<TButton*>(form.FindComponent(name))) DispatchClick(*button);
}

std::optional<std::string> RunFileDialog(const FileDialogRequest& request) {
    TheHeadlessScript().file_dialogs.push_back(request);
    if (TheHeadlessScript().file_dialog_answers.empty()) return std::nullopt;
    std::optional<std::string> answer = TheHeadlessScript().file_dialog_answers.front();
    TheHeadlessScript().file_dialog_answers.pop_front();
    // As the backends do: only what a buffer of MAX_PATH holds with its zero.
    if (answer && answer->size() >= winapi::MAX_PATH) return std::nullopt;
    return answer;
}

void ShowMessageWindow(const std::string& caption, const std::string& text) {
    TheHeadlessScript().messages.push_back({caption, text, true});
}

void ShowErrorBox(const std::string& caption, const std::string& text, bool owned) {
    TheHeadlessScript().error_boxes.push_back({caption, text, owned});
}

}  // namespace widgets
