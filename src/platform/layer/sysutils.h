// Exceptions of the component layer (failures travel as these; the
// application object decides how each kind is shown), and path helpers.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// The silent kind: dropped by the default display of exceptions.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// The folder part of a path, without its last delimiter ("/" at the root);
// empty when the path has no folder.
std::string ExtractFileDir(const std::string& path);

// The name part of a path, after its last delimiter.
std::string ExtractFileName(const std::string& path);

// The current directory as the system reports it, or nothing when it
// cannot (a deleted folder).
std::optional<std::string> GetCurrentDir();
