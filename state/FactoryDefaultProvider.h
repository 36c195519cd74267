#pragma once

namespace keldane
{

/** Implemented by host parameters that carry a fixed factory value besides the framework's default.
    A reset to factory defaults finds it with a dynamic cast:

        if (auto* f = dynamic_cast<keldane::FactoryDefaultProvider*> (param))
            param->setValueNotifyingHost (f->factoryNormalised());

    A parameter that does not implement it has no factory value and is never reset. */
class FactoryDefaultProvider
{
public:
    virtual ~FactoryDefaultProvider() = default;

    /** The factory value in the parameter's normalised 0..1 form. */
    virtual float factoryNormalised() const = 0;
};

} // namespace keldane
