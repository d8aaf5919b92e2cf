#include "CustomSapi.h"

bool CustomSapi::Init()
{
    return true;
}

void CustomSapi::Play(const QString& text)
{
    Q_UNUSED(text);
}
