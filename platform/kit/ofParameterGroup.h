#pragma once
// An ordered list of parameters and nested groups. Copies of a group share its name, its
// list and its serializable flag; the group holds handles sharing each added parameter's value.
#include "ofParameter.h"

#include <memory>
#include <string>
#include <vector>

class ofParameterGroup : public ofAbstractParameter {
public:
    ofParameterGroup() : obj_(std::make_shared<Value>()) {}
    explicit ofParameterGroup(const std::string& name) : ofParameterGroup() { obj_->name = name; }

    // Appends a handle sharing the parameter's value (a group: sharing its contents).
    void add(const ofAbstractParameter& parameter) { obj_->parameters.push_back(parameter.newReference()); }
    void clear() { obj_->parameters.clear(); }

    size_t size() const { return obj_->parameters.size(); }
    bool empty() const { return obj_->parameters.empty(); }
    ofAbstractParameter& get(size_t index) const { return *obj_->parameters.at(index); }
    ofAbstractParameter& operator[](size_t index) const { return get(index); }
    // The first parameter of that name, or null.
    ofAbstractParameter* find(const std::string& name) const {
        for (auto& p : obj_->parameters) {
            if (p->getName() == name) return p.get();
        }
        return nullptr;
    }
    bool contains(const std::string& name) const { return find(name) != nullptr; }
    // The parameter of that name and type, or null.
    template <typename T>
    ofParameter<T>* getPtr(const std::string& name) const {
        return dynamic_cast<ofParameter<T>*>(find(name));
    }
    ofParameterGroup* getGroupPtr(const std::string& name) const {
        return dynamic_cast<ofParameterGroup*>(find(name));
    }

    using const_iterator = std::vector<std::shared_ptr<ofAbstractParameter>>::const_iterator;
    const_iterator begin() const { return obj_->parameters.begin(); }
    const_iterator end() const { return obj_->parameters.end(); }

    std::string getName() const override { return obj_->name; }
    void setName(const std::string& name) override { obj_->name = name; }
    // A group has no value text of its own.
    std::string toString() const override { return {}; }
    void fromString(const std::string&) override {}
    bool isSerializable() const override { return obj_->serializable; }
    void setSerializable(bool serializable) override { obj_->serializable = serializable; }
    std::shared_ptr<ofAbstractParameter> newReference() const override {
        return std::make_shared<ofParameterGroup>(*this);
    }
    const void* getInternalObject() const override { return obj_.get(); }

private:
    struct Value {
        std::string name;
        std::vector<std::shared_ptr<ofAbstractParameter>> parameters;
        bool serializable = true;
    };
    std::shared_ptr<Value> obj_;
};
