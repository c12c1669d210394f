#pragma once
// The native half of a SoundTransform: five plain doubles, each read back exactly as it
// was stored (no clamping; the script half derives `pan` from them). The mixer works
// in the integer record `SoundXform`: each value times 100, truncated toward zero to
// 32 bits (`toSoundXform`), and back divided by 100 (`fromSoundXform`), so 0.555 is
// kept as 55 and reads 0.55.

#include "media/sound/SoundSamples.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class Toplevel;

class SoundTransformObject : public ScriptObject {
public:
    SoundTransformObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // A new SoundTransform of the record's values.
    static SoundTransformObject* create(Toplevel* toplevel, const coreplayer::SoundXform& xform);
    coreplayer::SoundXform toSoundXform() const;
    void fromSoundXform(const coreplayer::SoundXform& xform);

    // ----- natives
    double get_volume() const { return m_volume; }
    void set_volume(double value) { m_volume = value; }
    double get_leftToLeft() const { return m_leftToLeft; }
    void set_leftToLeft(double value) { m_leftToLeft = value; }
    double get_leftToRight() const { return m_leftToRight; }
    void set_leftToRight(double value) { m_leftToRight = value; }
    double get_rightToRight() const { return m_rightToRight; }
    void set_rightToRight(double value) { m_rightToRight = value; }
    double get_rightToLeft() const { return m_rightToLeft; }
    void set_rightToLeft(double value) { m_rightToLeft = value; }

private:
    double m_volume = 1;
    double m_leftToLeft = 1;
    double m_leftToRight = 0;
    double m_rightToRight = 1;
    double m_rightToLeft = 0;
};

class SoundTransformClass : public ClassClosure {
public:
    explicit SoundTransformClass(VTable* classVTable);
};

}  // namespace Quenvar
