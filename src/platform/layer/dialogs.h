// The file dialogs and the message window of the component layer.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/layer/classes.h"

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofPathMustExist,
    ofFileMustExist,
    ofEnableSizing
};

class TOpenDialog : public TComponent {
public:
    using TComponent::TComponent;

    std::string DefaultExt;
    std::string FileName;
    std::string Filter;  // "description|patterns|description|patterns..."
    int FilterIndex = 1;
    std::string InitialDir;
    std::string Title;
    std::set<TOpenOption> Options = {ofHideReadOnly, ofEnableSizing};

    // Runs the dialog. True when the user confirmed a file, whose full path
    // FileName then holds; false for a cancel, a failure or a path too long
    // for the system's buffer, and FileName keeps what it held.
    bool Execute();

protected:
    virtual bool IsSaveDialog() const { return false; }
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool IsSaveDialog() const override { return true; }
};

// The pairs of a filter text, split at its "|".
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter);

// A typed name completed with the default extension ("*.INI" gives ".INI")
// when its last part has no extension of its own.
std::string CompleteFileName(const std::string& name, const std::string& default_ext);

// Shows the text in the modal message window; returns when it is closed.
void ShowMessage(const std::string& Msg);
