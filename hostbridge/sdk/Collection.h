#pragma once

#include "hostbridge/sdk/Results.h"

#include <cstdint>

// The workstation's description interfaces, as far as the host plug-in uses
// them. The workstation implements them and owns every object it hands out;
// a pointer it returns stays valid until the description call that produced
// it has returned. A null pointer means the workstation could not create the
// object.

// A four-character code: the first character is the most significant byte.
using FourCharCode = uint32_t;

constexpr FourCharCode fourCharCode(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16)
        | (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

using PropertyId = int32_t;
using PropertyValue = int32_t;

// Property ids the host plug-in sets.
constexpr PropertyId kPropertyManufacturerCode = 11;
constexpr PropertyId kPropertyProductCode = 12;
constexpr PropertyId kPropertyNativePluginCode = 13;
constexpr PropertyId kPropertyOfflinePluginCode = 14;
constexpr PropertyId kPropertyInputStemFormat = 51;
constexpr PropertyId kPropertyOutputStemFormat = 52;

// A stem format: (index << 16) | channel count.
using StemFormat = int32_t;

constexpr int32_t stemChannelCount(StemFormat format) { return format & 0xFFFF; }

// The roles of the factories an effect registers with AddProcPtr.
enum class FactoryRole : int32_t {
    HostProcessor = 0, // creates the offline processor of the effect
    Gui = 1,           // creates the effect's window
};

// A factory returns a new object that the workstation owns, or null.
using ObjectFactory = void* (*)();

// A real-time process procedure. The workstation passes the start and the end
// of an array of context records, one per effect instance it serves in this
// call. Every field of a context record is a pointer; the field index that
// the component declared is the pointer's slot in the record.
using NativeProcessProc = void (*)(void* const contextsBegin[], const void* contextsEnd);

// Optional companions of a process procedure; the host plug-in registers none.
using InstanceInitProc = HostResult (*)(const void* context, int32_t action);
using BackgroundProc = HostResult (*)();

class AAX_IPropertyMap
{
public:
    virtual ~AAX_IPropertyMap() = default;
    virtual HostResult AddProperty(PropertyId id, PropertyValue value) = 0;
};

class AAX_IComponentDescriptor
{
public:
    virtual ~AAX_IComponentDescriptor() = default;
    // Each declares one pointer field of the context record at fieldIndex:
    // the input channel buffers (float* const*), the output channel buffers
    // (float* const*), the buffer length (int32_t*) and the sample rate (float*).
    virtual HostResult AddAudioIn(int32_t fieldIndex) = 0;
    virtual HostResult AddAudioOut(int32_t fieldIndex) = 0;
    virtual HostResult AddAudioBufferLength(int32_t fieldIndex) = 0;
    virtual HostResult AddSampleRate(int32_t fieldIndex) = 0;
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    // registeredId may be null when the caller wants no identifier back.
    virtual HostResult AddProcessProc_Native(NativeProcessProc process, AAX_IPropertyMap* properties,
                                             InstanceInitProc instanceInit, BackgroundProc background,
                                             int32_t* registeredId) = 0;
};

class AAX_IEffectDescriptor
{
public:
    virtual ~AAX_IEffectDescriptor() = default;
    virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
    virtual HostResult AddComponent(AAX_IComponentDescriptor* component) = 0;
    virtual HostResult AddName(const char* name) = 0;
    virtual HostResult AddCategory(uint32_t category) = 0;
    virtual HostResult AddProcPtr(ObjectFactory factory, FactoryRole role) = 0;
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual HostResult SetProperties(AAX_IPropertyMap* properties) = 0;
};

class AAX_ICollection
{
public:
    virtual ~AAX_ICollection() = default;
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual HostResult AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) = 0;
    virtual HostResult SetManufacturerName(const char* name) = 0;
    virtual HostResult AddPackageName(const char* name) = 0;
    virtual HostResult SetPackageVersion(uint32_t version) = 0;
};
