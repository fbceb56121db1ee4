/*
 * Turns a dialog component's properties into one request for the backend and takes back the path
 * chosen. The filter text is split into pairs on the way, while the default extension travels
 * unapplied: a backend completes the name with CompleteFileName.
 */
#include "platform/layer/dialogs.h"

#include "platform/layer/forms.h"

bool TOpenDialog::Execute() {
    widgets::FileDialogRequest request;
    request.save = IsSaveDialog();
    request.title = Title;
    request.filters = ParseFilter(Filter);
    request.filter_index = FilterIndex;
    request.file_name = FileName;
    request.initial_dir = InitialDir;
    request.default_ext = DefaultExt;
    std::optional<std::string> chosen = widgets::RunFileDialog(request);
    // The backend gives only a path that the system's buffer of MAX_PATH
    // characters holds, counted as the system counts them (a character of
    // a double-byte code page is one, not two).
    if (!chosen || chosen->empty()) return false;
    FileName = *chosen;
    return true;
}

std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = filter.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(filter.substr(start, bar - start));
    parts.push_back(filter.substr(start));
    std::vector<std::pair<std::string, std::string>> pairs;
    // A last part without a partner is dropped: "Text|*.txt|All" gives one pair, and an empty
    // filter none.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

std::string CompleteFileName(const std::string& name, const std::string& default_ext) {
    std::string ext = default_ext;
    while (!ext.empty() && (ext.front() == '*' || ext.front() == '.')) ext.erase(0, 1);
    const size_t slash = name.find_last_of('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    // "notes" with "*.INI" becomes "notes.INI"; "notes." and ".notes" stay as typed, since a full
    // stop anywhere in the last part counts. One in a folder's name does not.
    if (ext.empty() || last.empty() || last.find('.') != std::string::npos) return name;
    return name + "." + ext;
}

void ShowMessage(const std::string& Msg) {
    widgets::ShowMessageWindow(Application->Title, Msg);
}
