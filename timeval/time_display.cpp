#include "time_display.h"

#include "output/messages.h"

TwoChars TwoDigitText(uint16_t value) {
    TwoChars t;
    t.text[0] = static_cast<char>('0' + value / 10 % 10);
    t.text[1] = static_cast<char>('0' + value % 10);
    return t;
}

void ShowTime(PackedDateTime value) {
    const DateTimeFields f = UnpackDateTime(value);
    const TwoChars hour = TwoDigitText(f.hour);
    const TwoChars minute = TwoDigitText(f.minute);
    const TwoChars second = TwoDigitText(f.second);
    const MessageArgument arguments[6] = {
        NumberArgument(f.day),      NumberArgument(f.month),      NumberArgument(f.year),
        TextArgument(hour.text, 2), TextArgument(minute.text, 2), TextArgument(second.text, 2),
    };
    ShowMessage(Message::Time, arguments);
}
