// The DOS error numbers the program and its backends use, and the critical-error codes behind
// 150 + code (INT 24h) and the absolute disk services.
//
// Only <stdint.h> may be included: the core also compiles for 16-bit real mode.
#pragma once
#include <stdint.h>

// DOS error numbers (INT 21h).
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t TooManyOpenFiles = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t NoMoreFiles = 18;
// "Network request not supported": what the program reports when a drive's geometry is unknown.
constexpr uint16_t GeometryUnavailable = 50;
// A critical error of an INT 21h service: 150 + its critical-error code, as with our INT 24h
// handler on DOS.
constexpr uint16_t CriticalErrorBase = 150;

// Critical-error codes (INT 24h DI, INT 25h/26h AL).
constexpr uint8_t WriteProtected = 0;
constexpr uint8_t UnknownUnit = 1;
constexpr uint8_t DriveNotReady = 2;
constexpr uint8_t DataError = 4;
constexpr uint8_t UnknownMedia = 7;
constexpr uint8_t SectorNotFound = 8;
constexpr uint8_t GeneralFailure = 12;
