#include "InputTypes.h"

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

std::vector<std::string> InputTypeListTexts()
{
    std::vector<std::string> texts;
    texts.reserve(kInputTypes.size());
    for (const auto& entry : kInputTypes)
        texts.emplace_back(entry.listText);
    return texts;
}
