// The roots of the component layer: objects, owned components, events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component belongs to its owner, which destroys it with itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner = nullptr) : owner_(AOwner) {}
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;

    TComponent* Owner() const { return owner_; }
    const std::vector<std::unique_ptr<TComponent>>& Components() const { return components_; }
    TComponent* FindComponent(const std::string& name) const;

    // Makes a component owned by this one, in creation order.
    template <typename T>
    T* Own() {
        auto component = std::make_unique<T>(this);
        T* raw = component.get();
        components_.push_back(std::move(component));
        return raw;
    }

    // Destroys a component that this one owns.
    void DestroyComponent(TComponent* component);

private:
    TComponent* owner_;
    std::vector<std::unique_ptr<TComponent>> components_;
};
