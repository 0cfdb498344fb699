#pragma once
// Named values with a range and change listeners. Copies of a parameter share one value,
// so a parameter held by its owner, a group and a panel is the same parameter everywhere.
// The setter never clamps and notifies the listeners on every set, changed or not.
#include "ofVec3f.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Listener priorities: lower numbers are notified first; equal ones in order of adding.
enum ofEventOrder { OF_EVENT_ORDER_BEFORE_APP = 0, OF_EVENT_ORDER_APP = 100, OF_EVENT_ORDER_AFTER_APP = 200 };

// The list of callbacks of one event. Callbacks may add or remove listeners while the event
// is being notified: a removed one is not called again, an added one from the next notify on.
template <typename T>
class ofEvent {
public:
    using Callback = std::function<void(T&)>;

    // Returns an id for remove(); `key` identifies (object, method) listeners for removal.
    size_t add(Callback callback, int priority, std::string key = {}) {
        auto entry = std::make_shared<Entry>();
        entry->callback = std::move(callback);
        entry->priority = priority;
        entry->id = ++lastId_;
        entry->key = std::move(key);
        auto at = std::upper_bound(entries_.begin(), entries_.end(), priority,
                                   [](int p, const std::shared_ptr<Entry>& e) { return p < e->priority; });
        entries_.insert(at, entry);
        return entry->id;
    }

    void remove(size_t id) {
        eraseIf([id](const Entry& e) { return e.id == id; });
    }

    // Removes the listener added with this key and priority (the first one, as added).
    void remove(const std::string& key, int priority) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if ((*it)->key == key && (*it)->priority == priority) {
                (*it)->alive = false;
                entries_.erase(it);
                return;
            }
        }
    }

    void notify(T& value) {
        // A snapshot, so listeners may change the list; removed entries are skipped.
        auto snapshot = entries_;
        for (auto& entry : snapshot) {
            if (entry->alive) entry->callback(value);
        }
    }

    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Callback callback;
        int priority = 0;
        size_t id = 0;
        std::string key;
        bool alive = true;
    };

    template <class Pred>
    void eraseIf(Pred pred) {
        auto it = std::remove_if(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
            if (!pred(*e)) return false;
            e->alive = false;
            return true;
        });
        entries_.erase(it, entries_.end());
    }

    std::vector<std::shared_ptr<Entry>> entries_;
    size_t lastId_ = 0;
};

// Unsubscribes its listener when destroyed (or reset); harmless after the event is gone.
class ofEventListener {
public:
    ofEventListener() = default;
    explicit ofEventListener(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
    ofEventListener(const ofEventListener&) = delete;
    ofEventListener& operator=(const ofEventListener&) = delete;
    ofEventListener(ofEventListener&& other) noexcept : unsubscribe_(std::move(other.unsubscribe_)) {
        other.unsubscribe_ = nullptr;
    }
    ofEventListener& operator=(ofEventListener&& other) noexcept {
        if (this != &other) {
            unsubscribe();
            unsubscribe_ = std::move(other.unsubscribe_);
            other.unsubscribe_ = nullptr;
        }
        return *this;
    }
    ~ofEventListener() { unsubscribe(); }
    void unsubscribe() {
        if (unsubscribe_) {
            auto f = std::move(unsubscribe_);
            unsubscribe_ = nullptr;
            f();
        }
    }

private:
    std::function<void()> unsubscribe_;
};

// Text forms of the values as the settings files hold them.
namespace ofParameterText {
// Each of space < > { } [ ] , ( ) / \ and . becomes '_'.
std::string escapeName(const std::string& name);
std::string toString(bool v);
std::string toString(int v);
// Six significant digits, exponent notation below 1e-4 and from 1e6, no trailing zeros.
std::string toString(float v);
std::string toString(const ofVec3f& v);
std::string toString(const std::string& v);
// Read as far as the text forms a number; text that is no number gives 0. Never clamps.
bool parseBool(const std::string& text);
int parseInt(const std::string& text);
float parseFloat(const std::string& text);
// A float, two skipped characters, a float, two skipped characters, a float.
ofVec3f parseVec3f(const std::string& text);
}  // namespace ofParameterText

class ofParameterGroup;

// What groups, panels and the serializer see of any parameter.
class ofAbstractParameter {
public:
    virtual ~ofAbstractParameter() = default;
    virtual std::string getName() const = 0;
    virtual void setName(const std::string& name) = 0;
    std::string getEscapedName() const { return ofParameterText::escapeName(getName()); }
    virtual std::string toString() const = 0;
    // Sets the value through the setter (listeners run) from its text form.
    virtual void fromString(const std::string& text) = 0;
    virtual bool isSerializable() const = 0;
    virtual void setSerializable(bool serializable) = 0;
    // A new handle sharing this parameter's value.
    virtual std::shared_ptr<ofAbstractParameter> newReference() const = 0;
    // Identity of the shared value: equal for all copies of one parameter.
    virtual const void* getInternalObject() const = 0;
    bool isReferenceTo(const ofAbstractParameter& other) const {
        return getInternalObject() == other.getInternalObject();
    }
};

namespace of_parameter_detail {
template <typename T>
struct Limits {
    static T min() { return std::numeric_limits<T>::lowest(); }
    static T max() { return std::numeric_limits<T>::max(); }
};
template <>
struct Limits<bool> {
    static bool min() { return false; }
    static bool max() { return true; }
};
template <>
struct Limits<std::string> {
    static std::string min() { return {}; }
    static std::string max() { return {}; }
};
template <>
struct Limits<ofVec3f> {
    static ofVec3f min() { return ofVec3f(std::numeric_limits<float>::lowest()); }
    static ofVec3f max() { return ofVec3f(std::numeric_limits<float>::max()); }
};

inline std::string toText(bool v) { return ofParameterText::toString(v); }
inline std::string toText(int v) { return ofParameterText::toString(v); }
inline std::string toText(float v) { return ofParameterText::toString(v); }
inline std::string toText(const ofVec3f& v) { return ofParameterText::toString(v); }
inline std::string toText(const std::string& v) { return ofParameterText::toString(v); }

inline void fromText(const std::string& t, bool& v) { v = ofParameterText::parseBool(t); }
inline void fromText(const std::string& t, int& v) { v = ofParameterText::parseInt(t); }
inline void fromText(const std::string& t, float& v) { v = ofParameterText::parseFloat(t); }
inline void fromText(const std::string& t, ofVec3f& v) { v = ofParameterText::parseVec3f(t); }
inline void fromText(const std::string& t, std::string& v) { v = t; }

// Identifies an (object, method) listener so that removeListener finds it again.
template <class Obj, class Method>
std::string listenerKey(Obj* obj, Method method) {
    std::string key(sizeof(obj) + sizeof(method), '\0');
    std::memcpy(&key[0], &obj, sizeof(obj));
    std::memcpy(&key[sizeof(obj)], &method, sizeof(method));
    return key;
}
}  // namespace of_parameter_detail

// Supported value types: bool, int, float, std::string and ofVec3f.
template <typename ParameterType>
class ofParameter : public ofAbstractParameter {
public:
    ofParameter() : obj_(std::make_shared<Value>()) {}
    ofParameter(const std::string& name, const ParameterType& value) : ofParameter() {
        obj_->name = name;
        obj_->value = value;
    }
    ofParameter(const std::string& name, const ParameterType& value, const ParameterType& min,
                const ParameterType& max)
        : ofParameter(name, value) {
        obj_->min = min;
        obj_->max = max;
    }

    ofParameter(const ofParameter&) = default;
    // Assigning a parameter makes this handle share the other's value, as copies do.
    ofParameter& operator=(const ofParameter&) = default;

    // Setting through assignment runs the listeners like set().
    ofParameter& operator=(const ParameterType& value) {
        set(value);
        return *this;
    }

    const ParameterType& get() const { return obj_->value; }
    operator const ParameterType&() const { return obj_->value; }
    const ParameterType* operator->() const { return &obj_->value; }

    // Stores the value (unclamped) and notifies every listener, also when it did not change.
    ofParameter& set(const ParameterType& value) {
        obj_->value = value;
        obj_->changed.notify(obj_->value);
        return *this;
    }
    // Naming and the initial value do not notify.
    ofParameter& set(const std::string& name, const ParameterType& value) {
        obj_->name = name;
        obj_->value = value;
        return *this;
    }
    ofParameter& set(const std::string& name, const ParameterType& value, const ParameterType& min,
                     const ParameterType& max) {
        set(name, value);
        obj_->min = min;
        obj_->max = max;
        return *this;
    }

    void setMin(const ParameterType& min) { obj_->min = min; }
    void setMax(const ParameterType& max) { obj_->max = max; }
    const ParameterType& getMin() const { return obj_->min; }
    const ParameterType& getMax() const { return obj_->max; }

    std::string getName() const override { return obj_->name; }
    void setName(const std::string& name) override { obj_->name = name; }
    std::string toString() const override { return of_parameter_detail::toText(obj_->value); }
    void fromString(const std::string& text) override {
        ParameterType v = obj_->value;
        of_parameter_detail::fromText(text, v);
        set(v);
    }
    bool isSerializable() const override { return obj_->serializable; }
    void setSerializable(bool serializable) override { obj_->serializable = serializable; }
    std::shared_ptr<ofAbstractParameter> newReference() const override {
        return std::make_shared<ofParameter>(*this);
    }
    const void* getInternalObject() const override { return obj_.get(); }

    // Listeners: a method of an object taking the value by reference, or any callable.
    template <class Listener>
    void addListener(Listener* listener, void (Listener::*method)(ParameterType&),
                     int priority = OF_EVENT_ORDER_AFTER_APP) {
        obj_->changed.add([listener, method](ParameterType& v) { (listener->*method)(v); }, priority,
                          of_parameter_detail::listenerKey(listener, method));
    }
    template <class Listener>
    void addListener(Listener* listener, void (Listener::*method)(const ParameterType&),
                     int priority = OF_EVENT_ORDER_AFTER_APP) {
        obj_->changed.add([listener, method](ParameterType& v) { (listener->*method)(v); }, priority,
                          of_parameter_detail::listenerKey(listener, method));
    }
    template <class Listener>
    void removeListener(Listener* listener, void (Listener::*method)(ParameterType&),
                        int priority = OF_EVENT_ORDER_AFTER_APP) {
        obj_->changed.remove(of_parameter_detail::listenerKey(listener, method), priority);
    }
    template <class Listener>
    void removeListener(Listener* listener, void (Listener::*method)(const ParameterType&),
                        int priority = OF_EVENT_ORDER_AFTER_APP) {
        obj_->changed.remove(of_parameter_detail::listenerKey(listener, method), priority);
    }
    // The listener stays while the returned handle lives (and the value does).
    template <class F>
    ofEventListener newListener(F callback, int priority = OF_EVENT_ORDER_AFTER_APP) {
        size_t id = obj_->changed.add(std::function<void(ParameterType&)>(
                                          [callback](ParameterType& v) mutable { callback(v); }),
                                      priority);
        std::weak_ptr<Value> weak = obj_;
        return ofEventListener([weak, id] {
            if (auto obj = weak.lock()) obj->changed.remove(id);
        });
    }
    size_t getNumListeners() const { return obj_->changed.size(); }

private:
    struct Value {
        std::string name;
        ParameterType value{};
        ParameterType min = of_parameter_detail::Limits<ParameterType>::min();
        ParameterType max = of_parameter_detail::Limits<ParameterType>::max();
        bool serializable = true;
        ofEvent<ParameterType> changed;
    };
    std::shared_ptr<Value> obj_;
};
