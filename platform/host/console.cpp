// Placeholder console and process services.
#include <stdlib.h>
#include <unistd.h>

#include "platform/dos_services.h"

void DosGetDate(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& weekday) { year = 1980; month = 1; day = 1; weekday = 0; }
void DosGetTime(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) { hour = minute = second = hundredths = 0; }
void DosWriteOutput(const char* bytes, uint16_t length) { (void)!write(1, bytes, length); }
void DosExit(uint8_t code) { _exit(code); }
const char* DosCommandTail(uint16_t& length) { length = 0; return ""; }
