// Persistence in a property bag, such as the <param> elements of a page's <object>.
//
// The type information says which properties there are, so a new one that can be put needs no code here.
#pragma once

#include <functional>

#include "control/com/ole.h"

namespace control {

// Puts each property that the bag has. A value that the property refuses goes to the log, if there is one,
// and does not keep the others from loading.
void load_properties(IDispatch& object, IPropertyBag& bag, IErrorLog* log);

void save_properties(IDispatch& object, IPropertyBag& bag,
                     const std::function<bool(std::wstring_view)>& is_stored);

}  // namespace control
