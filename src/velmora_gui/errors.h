// アプリ固有例外.
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace velmora_gui {

// アプリの基底例外.
//
// Derives from std::exception directly, so handlers for std::runtime_error,
// std::system_error, std::invalid_argument and the like catch none of ours.
class VelmoraError : public std::exception {
public:
    // An empty user message counts as none: the user then sees `message`.
    explicit VelmoraError(QString message, QString user_message = QString(),
                          std::exception_ptr cause = nullptr);

    // The technical description; it may name a file path and is never shown.
    const char *what() const noexcept override { return _what.c_str(); }

    const QString &message() const noexcept { return _message; }
    const QString &user_message() const noexcept { return _user_message; }
    // The lower-level failure this error was made from, if any.
    const std::exception_ptr &cause() const noexcept { return _cause; }

private:
    std::string _what;
    QString _message;
    QString _user_message;
    std::exception_ptr _cause;
};

// 入力や設定の検証エラー.
class ValidationError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
};

// CSV読込エラー.
class CsvLoadError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
};

// CSV保存エラー.
class CsvSaveError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
};

} // namespace velmora_gui
