#pragma once
// The camera properties as the settings dialog finds them: by the fill message a camera sends
// and by the list a user changes. The rows themselves are the property model's
// (properties/CameraProperty.h); the stored values are applied and written back in
// CameraProperty order, the dialog asks for the lists in kPropertiesInListOrder.

#include <windows.h>

#include "camera/CameraProperty.h"

namespace settings {

// The row whose fill message this is, else null.
const PropertyRow* PropertyForFillMessage(UINT message);

// The row whose dialog list this is, else null.
const PropertyRow* PropertyForList(int listId);

}  // namespace settings
