#pragma once

// Byte streams in the class library's shape: an abstract TStream with Read/Write/Seek/Size,
// a memory stream and a file stream. The HTTP client reads request bodies from and writes
// response bodies to these, piece by piece, so subclasses see every piece (progress, cancel).

#include "qlnplatform/SysUtils.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QByteArray>
#include <QFile>
#include <QString>

QLN_DECLARE_EXCEPTION_EXPORT(EStreamError, Exception, QLNPLATFORM_EXPORT)
QLN_DECLARE_EXCEPTION_EXPORT(EFOpenError, EStreamError, QLNPLATFORM_EXPORT)
QLN_DECLARE_EXCEPTION_EXPORT(EFCreateError, EStreamError, QLNPLATFORM_EXPORT)
QLN_DECLARE_EXCEPTION_EXPORT(EReadError, EStreamError, QLNPLATFORM_EXPORT)
QLN_DECLARE_EXCEPTION_EXPORT(EWriteError, EStreamError, QLNPLATFORM_EXPORT)

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class QLNPLATFORM_EXPORT TStream
{
public:
    TStream() = default;
    TStream(const TStream &) = delete;
    TStream &operator=(const TStream &) = delete;
    virtual ~TStream();

    // Reads at most count bytes; may return fewer (0 at the end).
    virtual qint64 Read(void *buffer, qint64 count) = 0;
    // Writes count bytes and returns count; raises EWriteError when it cannot.
    virtual qint64 Write(const void *buffer, qint64 count) = 0;
    // Moves the position; returns the new position.
    virtual qint64 Seek(qint64 offset, TSeekOrigin origin) = 0;

    virtual qint64 Size();
    virtual void SetSize(qint64 size);
    qint64 Position() { return Seek(0, soCurrent); }
    void SetPosition(qint64 position) { Seek(position, soBeginning); }

    // Reads exactly count bytes or raises EReadError.
    void ReadBuffer(void *buffer, qint64 count);
    // Writes exactly count bytes or raises EWriteError.
    void WriteBuffer(const void *buffer, qint64 count);
    // Copies count bytes from source (all of it from its start when count is 0); returns
    // the number copied.
    qint64 CopyFrom(TStream &source, qint64 count);
};

class QLNPLATFORM_EXPORT TMemoryStream : public TStream
{
public:
    TMemoryStream() = default;
    explicit TMemoryStream(const QByteArray &data) : m_data(data) {}

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return m_data.size(); }
    void SetSize(qint64 size) override;

    void Clear();
    char *Memory() { return m_data.data(); }
    const QByteArray &Bytes() const { return m_data; }
    void LoadFromStream(TStream &source);
    void LoadFromFile(const QString &fileName);
    void SaveToStream(TStream &target);
    void SaveToFile(const QString &fileName);

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

// File open modes, as the class library combines them.
enum : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmCreate = 0xFF00,
    fmShareDenyNone = 0x0040,
};

class QLNPLATFORM_EXPORT TFileStream : public TStream
{
public:
    // Raises EFOpenError (or EFCreateError with fmCreate) with the path in the message.
    TFileStream(const QString &fileName, unsigned mode);
    ~TFileStream() override;

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override;
    void SetSize(qint64 size) override;

    const QString &FileName() const { return m_fileName; }

private:
    QString m_fileName;
    QFile m_file;
};

// A TStream over a QIODevice the caller owns (sequential devices cannot seek).
class QLNPLATFORM_EXPORT TIODeviceStream : public TStream
{
public:
    explicit TIODeviceStream(QIODevice &device) : m_device(device) {}

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override;

private:
    QIODevice &m_device;
};
