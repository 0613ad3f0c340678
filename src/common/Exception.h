#pragma once
#include <exception>
#include <string>
#include <string_view>

// The one base of every error the program raises. The message is UTF-8, so that it names
// files as the system spells them; data text (Windows-1252) is converted where it is put into
// a message. The application's default handler shows it to the user.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// A message as a terminal or a window shows it: its line breaks (the parse error separates
// its parts with carriage returns) become "\n", and those at its end go.
std::string DisplayText(std::string_view message);
