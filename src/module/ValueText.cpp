/*
 * A reading's text, with the converted signal appended only when there is one.
 */
#include "ValueText.h"

std::string ValueText(const Reading& reading)
{
    std::string text = reading.text.value_or("(nothing the window shows)");
    if (reading.converted)
        text += " " + *reading.converted;
    return text;
}
