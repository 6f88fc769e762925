/*
 * Table-driven checks of validateArguments. Each case gives a command name, its declared argument
 * specs and a JSON argument object, plus the exact error text expected, or empty text when the
 * arguments fit. When several arguments are wrong, the first in declared order decides the
 * message. The cases pin down missing and case-mismatched keys, type mismatches for each ArgType,
 * the exact shape of a channel marker, and that undeclared keys are ignored.
 */
#include "bridge/host_command.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace murmelo {
namespace {

// Invalid JSON or a non-object top level yields an empty QJsonObject, so such input reads as no
// arguments at all.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

// label only appears in failure output; the generated test names come from the case index.
struct ValidationCase {
  const char* label;
  const char* command;
  std::vector<ArgSpec> spec;
  const char* args;
  const char* expectedError;  // "" when the arguments fit
};

class ArgumentValidation : public ::testing::TestWithParam<ValidationCase> {};

// The whole message text is compared, so any change in wording fails the case.
TEST_P(ArgumentValidation, RejectsMissingAndMistypedArguments) {
  const ValidationCase& c = GetParam();
  EXPECT_EQ(validateArguments(QString::fromUtf8(c.command), c.spec, parse(c.args)), QString::fromUtf8(c.expectedError))
      << c.label;
}

// A null value for a declared string counts as the wrong type, not as missing, and an empty string
// still counts as a string.
const std::vector<ArgSpec> kUrl{{"url", ArgType::String}};
const std::vector<ArgSpec> kNotification{{"title", ArgType::String}, {"body", ArgType::String}};
const std::vector<ArgSpec> kSound{
    {"kind", ArgType::String}, {"soundSet", ArgType::String}, {"volume", ArgType::Number}};
// The cases show that a channel argument must be an object holding only the marker key, whose
// value is id text of an accepted form. Extra keys, a numeric id or an id such as "../etc" are all
// refused.
const std::vector<ArgSpec> kChannel{{"onEvent", ArgType::Channel}};
const std::vector<ArgSpec> kFlagAndObject{{"enabled", ArgType::Bool}, {"options", ArgType::Object}};

// Names are "case0", "case1" and so on by position, so inserting a case renumbers every later one.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentValidation,
    ::testing::Values(
        ValidationCase{"string present", "open_external_url", kUrl, R"({"url":"https://a.example"})", ""},
        ValidationCase{"empty string is still a string", "open_external_url", kUrl, R"({"url":""})", ""},
        ValidationCase{"extra keys are ignored", "open_external_url", kUrl, R"({"url":"x","other":1})", ""},
        ValidationCase{"missing", "open_external_url", kUrl, R"({})",
                       "Команда open_external_url: аргумент url отсутствует"},
        ValidationCase{"key case matters", "open_external_url", kUrl, R"({"URL":"x"})",
                       "Команда open_external_url: аргумент url отсутствует"},
        ValidationCase{"number for string", "open_external_url", kUrl, R"({"url":5})",
                       "Команда open_external_url: аргумент url должен быть строкой"},
        ValidationCase{"null for string", "open_external_url", kUrl, R"({"url":null})",
                       "Команда open_external_url: аргумент url должен быть строкой"},
        ValidationCase{"first bad argument is named", "show_message_notification", kNotification,
                       R"({"title":["a"],"body":false})",
                       "Команда show_message_notification: аргумент title должен быть строкой"},
        ValidationCase{"second argument missing", "show_message_notification", kNotification, R"({"title":"t"})",
                       "Команда show_message_notification: аргумент body отсутствует"},
        ValidationCase{"numbers fit", "play_notification_sound", kSound,
                       R"({"kind":"message","soundSet":"soft","volume":0.5})", ""},
        ValidationCase{"numeric text is not a number", "play_notification_sound", kSound,
                       R"({"kind":"message","soundSet":"soft","volume":"0.5"})",
                       "Команда play_notification_sound: аргумент volume должен быть числом"},
        ValidationCase{"channel marker", "install_update", kChannel, R"({"onEvent":{"__murmeloChannel":"c1"}})", ""},
        ValidationCase{"plain object is not a channel", "install_update", kChannel, R"({"onEvent":{"id":"c1"}})",
                       "Команда install_update: аргумент onEvent должен быть каналом"},
        ValidationCase{"channel marker with extra keys", "install_update", kChannel,
                       R"({"onEvent":{"__murmeloChannel":"c1","x":1}})",
                       "Команда install_update: аргумент onEvent должен быть каналом"},
        ValidationCase{"channel id of wrong shape", "install_update", kChannel,
                       R"({"onEvent":{"__murmeloChannel":"../etc"}})",
                       "Команда install_update: аргумент onEvent должен быть каналом"},
        ValidationCase{"channel id not text", "install_update", kChannel, R"({"onEvent":{"__murmeloChannel":7}})",
                       "Команда install_update: аргумент onEvent должен быть каналом"},
        ValidationCase{"channel missing", "install_update", kChannel, R"({})",
                       "Команда install_update: аргумент onEvent отсутствует"},
        ValidationCase{"bool and object fit", "x", kFlagAndObject, R"({"enabled":false,"options":{}})", ""},
        ValidationCase{"number for bool", "x", kFlagAndObject, R"({"enabled":0,"options":{}})",
                       "Команда x: аргумент enabled должен быть логическим значением"},
        ValidationCase{"array for object", "x", kFlagAndObject, R"({"enabled":true,"options":[]})",
                       "Команда x: аргумент options должен быть объектом"},
        ValidationCase{"no arguments declared", "finish_startup", {}, R"({"anything":1})", ""}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace murmelo
