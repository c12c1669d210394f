#pragma once
// What graphics-data tests read back: the graphics data class of each element of a
// readGraphicsData vector, a vector's numbers, and a display object's pixels drawn
// into a transparent 60 by 60 bitmap. A mixin over any script world.

#include <cstdint>
#include <string>
#include <vector>

#include "vm/core/AvmCore.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

template <typename World>
class GraphicsDataReading : public World {
protected:
    // The graphics data class of each element ("?" for another value).
    std::vector<std::string> classNames(Atom vector) {
        static const char* const kNames[] = {
            "GraphicsSolidFill", "GraphicsGradientFill", "GraphicsBitmapFill",  "GraphicsEndFill",
            "GraphicsStroke",    "GraphicsPath",         "GraphicsTrianglePath"};
        std::vector<std::string> out;
        const uint32_t length = uint32_t(this->core->toNumber(this->get(vector, "length")));
        for (uint32_t i = 0; i < length; ++i) {
            const Atom item = atomObject(vector)->getUintProperty(i);
            std::string name = "?";
            for (const char* candidate : kNames) {
                auto* type =
                    static_cast<ClassClosure*>(atomObject(this->definition(candidate, "vantor.display")));
                if (this->core->istype(item, type->ivtable()->traits())) name = candidate;
            }
            out.push_back(name);
        }
        return out;
    }
    std::vector<double> numbersOf(Atom vector) {
        std::vector<double> out;
        if (!isObjectAtom(vector)) return out;
        const uint32_t length = uint32_t(this->core->toNumber(this->get(vector, "length")));
        for (uint32_t i = 0; i < length; ++i)
            out.push_back(this->core->toNumber(atomObject(vector)->getUintProperty(i)));
        return out;
    }
    // The object's pixels drawn into a transparent 60 by 60 bitmap.
    std::vector<double> pixelsOf(Atom shape) {
        const Atom canvas =
            this->keep(this->construct(this->definition("BitmapData", "vantor.display"),
                                       {this->number(60), this->number(60), kTrueAtom, this->number(0)}));
        this->call(canvas, "draw", {shape});
        const Atom area = this->keep(
            this->construct(this->definition("Rectangle", "vantor.geom"),
                            {this->number(0), this->number(0), this->number(60), this->number(60)}));
        return numbersOf(this->call(canvas, "getVector", {area}));
    }
};

}  // namespace Quenvar
