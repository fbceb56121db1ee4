/*
 * Lookup and destruction over a component's own list; neither descends into the components that
 * its children own.
 */
#include "platform/layer/classes.h"

TComponent* TComponent::FindComponent(const std::string& name) const {
    for (const auto& component : components_)
        if (component->Name == name) return component.get();
    return nullptr;
}

void TComponent::DestroyComponent(TComponent* component) {
    std::erase_if(components_, [&](const auto& owned) { return owned.get() == component; });
}
