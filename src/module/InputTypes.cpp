/*
 * Look-ups between list positions, type codes and catalogue entries in kInputTypes, plus the list
 * texts in table order.
 */
#include "InputTypes.h"

// The first match sets outData. No match leaves it untouched, for example position 30 keeps the
// caller's value.
void ListIndex_to_type(std::uint8_t intype, std::uint8_t& outData)
{
    for (const auto& entry : kInputTypes) {
        if (entry.position == intype) {
            outData = entry.typeCode;
            return;
        }
    }
}

void type_to_ListIndex(std::uint8_t intype, std::uint8_t& outData)
{
    for (const auto& entry : kInputTypes) {
        if (entry.typeCode == intype) {
            outData = entry.position;
            return;
        }
    }
}

const InputType* InputTypeOfCode(std::uint8_t typeCode)
{
    for (const auto& entry : kInputTypes) {
        if (entry.typeCode == typeCode)
            return &entry;
    }
    return nullptr;
}

// Indexes directly, which relies on each entry's position equalling its array index. A position of
// -1 or 30 gives nullptr.
const InputType* InputTypeAt(int position)
{
    if (position < 0 || position >= static_cast<int>(kInputTypes.size()))
        return nullptr;
    return &kInputTypes[static_cast<std::size_t>(position)];
}

std::vector<std::string> InputTypeListTexts()
{
    std::vector<std::string> texts;
    texts.reserve(kInputTypes.size());
    for (const auto& entry : kInputTypes)
        texts.emplace_back(entry.listText);
    return texts;
}
