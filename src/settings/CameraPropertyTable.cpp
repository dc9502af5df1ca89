#include "settings/CameraPropertyTable.h"

namespace settings {

const PropertyRow* PropertyForFillMessage(UINT message) {
    for (CameraProperty property : kAllCameraProperties) {
        const PropertyRow& row = PropertyRowOf(property);
        if (row.fillMessage == message) return &row;
    }
    return nullptr;
}

const PropertyRow* PropertyForList(int listId) {
    for (CameraProperty property : kAllCameraProperties) {
        const PropertyRow& row = PropertyRowOf(property);
        if (row.dialog.listId && row.dialog.listId == listId) return &row;
    }
    return nullptr;
}

}  // namespace settings
