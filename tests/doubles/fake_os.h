// A scripted stand-in for the operating system's calls: it answers from
// the script below and records every call, for tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/layer/winapi.h"

struct FakeOs {
    // The script.
    bool query_succeeds = true;
    winapi::DEVMODEA display{};  // what a successful query copies into the record
    winapi::LONG change_result = winapi::DISP_CHANGE_SUCCESSFUL;
    std::optional<std::string> current_directory = "/home/user";  // nothing: the call fails
    std::map<std::string, winapi::DWORD> attributes;              // paths not listed do not exist

    // The record of calls.
    struct Query {
        bool device_is_null;
        winapi::DWORD mode_number;
        winapi::DEVMODEA record;  // as the caller handed it in
    };
    struct Change {
        winapi::DEVMODEA record;
        winapi::DWORD flags;
    };
    std::vector<Query> queries;
    std::vector<Change> changes;
    std::vector<std::string> attribute_lookups;
};

// The one fake that the calls use; ResetFakeOs starts a fresh script.
FakeOs& TheFakeOs();
void ResetFakeOs();
