#include "qlnplatform/Streams.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

TStream::~TStream() = default;

qint64 TStream::Size()
{
    const qint64 here = Seek(0, soCurrent);
    const qint64 end = Seek(0, soEnd);
    Seek(here, soBeginning);
    return end;
}

void TStream::SetSize(qint64)
{
    throw EStreamError(QStringLiteral("This stream cannot change its size"));
}

void TStream::ReadBuffer(void *buffer, qint64 count)
{
    auto *out = static_cast<char *>(buffer);
    while (count > 0) {
        const qint64 n = Read(out, count);
        if (n <= 0)
            throw EReadError(QStringLiteral("Stream read error: the data ended early"));
        out += n;
        count -= n;
    }
}

void TStream::WriteBuffer(const void *buffer, qint64 count)
{
    if (count > 0 && Write(buffer, count) != count)
        throw EWriteError(QStringLiteral("Stream write error"));
}

qint64 TStream::CopyFrom(TStream &source, qint64 count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    char buffer[64 * 1024];
    qint64 done = 0;
    while (done < count) {
        const qint64 n = source.Read(buffer, std::min<qint64>(sizeof buffer, count - done));
        if (n <= 0)
            throw EReadError(QStringLiteral("Stream read error: the data ended early"));
        WriteBuffer(buffer, n);
        done += n;
    }
    return done;
}

// ---- TMemoryStream

qint64 TMemoryStream::Read(void *buffer, qint64 count)
{
    const qint64 n = std::clamp<qint64>(m_data.size() - m_position, 0, std::max<qint64>(count, 0));
    if (n > 0)
        std::memcpy(buffer, m_data.constData() + m_position, size_t(n));
    m_position += n;
    return n;
}

qint64 TMemoryStream::Write(const void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    const qint64 end = m_position + count;
    if (end > m_data.size()) {
        // Grow geometrically so that appending piece by piece stays linear.
        if (end > m_data.capacity())
            m_data.reserve(std::max<qint64>(end, m_data.capacity() * 3 / 2));
        m_data.resize(end);
    }
    std::memcpy(m_data.data() + m_position, buffer, size_t(count));
    m_position = end;
    return count;
}

qint64 TMemoryStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 target = offset;
    if (origin == soCurrent)
        target = m_position + offset;
    else if (origin == soEnd)
        target = m_data.size() + offset;
    if (target < 0)
        throw EStreamError(QStringLiteral("Seek before the start of a stream"));
    m_position = target;
    return m_position;
}

void TMemoryStream::SetSize(qint64 size)
{
    m_data.resize(std::max<qint64>(size, 0));
    m_position = std::min<qint64>(m_position, m_data.size());
}

void TMemoryStream::Clear()
{
    m_data.clear();
    m_position = 0;
}

void TMemoryStream::LoadFromStream(TStream &source)
{
    source.SetPosition(0);
    const qint64 size = source.Size();
    m_data.resize(size);
    m_position = 0;
    if (size > 0)
        source.ReadBuffer(m_data.data(), size);
}

void TMemoryStream::LoadFromFile(const QString &fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream &target)
{
    target.WriteBuffer(m_data.constData(), m_data.size());
}

void TMemoryStream::SaveToFile(const QString &fileName)
{
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ---- TFileStream

TFileStream::TFileStream(const QString &fileName, unsigned mode) : m_fileName(fileName), m_file(fileName)
{
    if ((mode & 0xFF00) == fmCreate) {
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\": %2")
                                    .arg(QFileInfo(fileName).absoluteFilePath(), m_file.errorString()));
        return;
    }
    QIODevice::OpenMode qtMode = QIODevice::ReadOnly;
    if ((mode & 3) == fmOpenWrite)
        qtMode = QIODevice::WriteOnly | QIODevice::ExistingOnly;
    else if ((mode & 3) == fmOpenReadWrite)
        qtMode = QIODevice::ReadWrite | QIODevice::ExistingOnly;
    if (!m_file.open(qtMode))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2")
                              .arg(QFileInfo(fileName).absoluteFilePath(), m_file.errorString()));
}

TFileStream::~TFileStream() = default;

qint64 TFileStream::Read(void *buffer, qint64 count)
{
    const qint64 n = m_file.read(static_cast<char *>(buffer), count);
    if (n < 0)
        throw EReadError(QStringLiteral("Cannot read file \"%1\": %2").arg(m_fileName, m_file.errorString()));
    return n;
}

qint64 TFileStream::Write(const void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    if (m_file.write(static_cast<const char *>(buffer), count) != count)
        throw EWriteError(QStringLiteral("Cannot write file \"%1\": %2").arg(m_fileName, m_file.errorString()));
    return count;
}

qint64 TFileStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 target = offset;
    if (origin == soCurrent)
        target = m_file.pos() + offset;
    else if (origin == soEnd)
        target = m_file.size() + offset;
    if (target < 0 || !m_file.seek(target))
        throw EStreamError(QStringLiteral("Cannot seek in file \"%1\"").arg(m_fileName));
    return target;
}

qint64 TFileStream::Size()
{
    m_file.flush();
    return m_file.size();
}

void TFileStream::SetSize(qint64 size)
{
    if (!m_file.resize(size))
        throw EWriteError(QStringLiteral("Cannot resize file \"%1\": %2").arg(m_fileName, m_file.errorString()));
}

// ---- TIODeviceStream

qint64 TIODeviceStream::Read(void *buffer, qint64 count)
{
    const qint64 n = m_device.read(static_cast<char *>(buffer), count);
    if (n < 0)
        throw EReadError(QStringLiteral("Stream read error: %1").arg(m_device.errorString()));
    return n;
}

qint64 TIODeviceStream::Write(const void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    if (m_device.write(static_cast<const char *>(buffer), count) != count)
        throw EWriteError(QStringLiteral("Stream write error: %1").arg(m_device.errorString()));
    return count;
}

qint64 TIODeviceStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 target = offset;
    if (origin == soCurrent)
        target = m_device.pos() + offset;
    else if (origin == soEnd)
        target = m_device.size() + offset;
    if (origin == soCurrent && offset == 0)
        return m_device.pos();
    if (m_device.isSequential() || target < 0 || !m_device.seek(target))
        throw EStreamError(QStringLiteral("This stream cannot seek"));
    return target;
}

qint64 TIODeviceStream::Size()
{
    return m_device.isSequential() ? m_device.pos() + m_device.bytesAvailable() : m_device.size();
}
