// The display form of a date or a year-month by one of the company's date format texts.
#pragma once

#include <string>
#include <string_view>

// Tokens, letters in either case: yyyy (three or more y) the year in four digits, yy (one or
// two y) its last two digits; mm the month in two digits, m without a leading zero; dd the day
// in two digits, d without a leading zero. Every other character is shown as it stands. With
// an empty `day` (a year-month) each day token is dropped with one separator next to it: the
// one after it when there is one, else the one before ("yyyy/mm/dd" shows "2026/11").
std::string FormatDateDisplay(std::string_view year, std::string_view month, std::string_view day,
                              std::string_view format);

// True for a text of exactly `length` ASCII digits.
bool IsDigits(std::string_view text, size_t length);

// True for eight digits yyyymmdd naming a day of the calendar (year 0001 to 9999).
bool IsCalendarDay(std::string_view text);

// The date yyyymmdd that a text shown by `format` (as FormatDateDisplay shows it) names, or
// eight digits typed without separators in the format's order; empty when the text does not
// name a calendar day by that format. A two-digit year is read as 20yy.
std::string ReadDateDisplay(std::string_view shown, std::string_view format);
