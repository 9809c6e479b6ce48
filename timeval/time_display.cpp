#include "time_display.h"

#include "output/text_output.h"

TwoChars TwoDigitText(uint16_t value) {
    TwoChars t;
    t.text[0] = static_cast<char>('0' + value / 10 % 10);
    t.text[1] = static_cast<char>('0' + value % 10);
    return t;
}

namespace {

void PutTwoDigits(uint16_t value) {
    const TwoChars t = TwoDigitText(value);
    PutChars(t.text, 2);
}

}  // namespace

void ShowTime(PackedDateTime value) {
    const DateTimeFields f = UnpackDateTime(value);
    PutText("Datum=");
    PutDecimal(f.day);
    PutText(".");
    PutDecimal(f.month);
    PutText(".");
    PutDecimal(f.year);
    PutText(", Uhrzeit=");
    PutTwoDigits(f.hour);
    PutText(":");
    PutTwoDigits(f.minute);
    PutText(":");
    PutTwoDigits(f.second);
    EndLine();
}
