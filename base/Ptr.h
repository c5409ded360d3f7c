// Shared-ownership pointers with a separate counter block {object, count}.
// Counts are plain integers: an object crosses threads only by hand-over, or under
// the lock of the object that holds the pointer.
#pragma once

#include <cstddef>
#include <cstdint>

class PtrBase {
public:
    PtrBase(const PtrBase& other) : m_block(other.m_block), m_object(other.m_block->object) { ++m_block->count; }

    void* GetRaw() const { return m_object; }
    // Number of holders of the object (diagnostics and tests).
    uint32_t UseCount() const { return m_block->count; }

protected:
    struct Block {
        void* object;
        uint32_t count;
    };

    explicit PtrBase(void* object) : m_block(new Block{object, 1}), m_object(object) {}
    virtual ~PtrBase() = default;

    // Deletes a non-null object of the typed pointer.
    virtual void DeleteObject(void* object) = 0;

    void Assign(const PtrBase& other)
    {
        if (&other == this || other.m_block == m_block)
            return;
        Block* block = other.m_block;
        ++block->count;
        Release();
        m_block = block;
        m_object = block->object;
    }

    // Drops this holder; the last one deletes the object and the block.
    void Release()
    {
        if (--m_block->count == 0) {
            if (m_block->object)
                DeleteObject(m_block->object);
            delete m_block;
        }
        m_block = nullptr;
        m_object = nullptr;
    }

    void ResetRaw(void* p)
    {
        m_object = p;
        if (m_block->count == 1) {
            void* old = m_block->object;
            m_block->object = p;
            if (old && old != p)
                DeleteObject(old);
        } else {
            --m_block->count;
            m_block = new Block{p, 1};
        }
    }

    void* DetachRaw()
    {
        void* old = m_object;
        if (m_block->count == 1) {
            m_block->object = nullptr;
        } else {
            --m_block->count;
            m_block = new Block{nullptr, 1};
        }
        m_object = nullptr;
        return old;
    }

    Block* m_block;
    void* m_object;
};

// Holds a single object, deleted with delete.
template <class T>
class Ptr : public PtrBase {
public:
    Ptr() : PtrBase(nullptr) {}
    explicit Ptr(T* p) : PtrBase(p) {}
    Ptr(const Ptr& other) : PtrBase(other) {}
    Ptr& operator=(const Ptr& other)
    {
        Assign(other);
        return *this;
    }
    ~Ptr() override { Release(); }

    void Reset(T* p = nullptr) { ResetRaw(p); }
    // Gives up the object: a sole holder hands over ownership; a shared holder gets a
    // pointer that the other holders still own.
    T* Detach() { return static_cast<T*>(DetachRaw()); }
    T* Get() const { return static_cast<T*>(m_object); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return m_object != nullptr; }

protected:
    void DeleteObject(void* object) override { delete static_cast<T*>(object); }
};

// Holds an array, deleted with delete[].
template <class T>
class PtrA : public PtrBase {
public:
    PtrA() : PtrBase(nullptr) {}
    explicit PtrA(T* p) : PtrBase(p) {}
    PtrA(const PtrA& other) : PtrBase(other) {}
    PtrA& operator=(const PtrA& other)
    {
        Assign(other);
        return *this;
    }
    ~PtrA() override { Release(); }

    void Reset(T* p = nullptr) { ResetRaw(p); }
    T* Detach() { return static_cast<T*>(DetachRaw()); }
    T* Get() const { return static_cast<T*>(m_object); }
    T& operator[](size_t i) const { return Get()[i]; }
    explicit operator bool() const { return m_object != nullptr; }

protected:
    void DeleteObject(void* object) override { delete[] static_cast<T*>(object); }
};
