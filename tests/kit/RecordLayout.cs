// Prints the layout of every record of ZrvPelorin.cs as the marshaller makes it, in the names
// of ZrvPelorin.h: "CNAME__size size" a record, "CNAME__field offset" and
// "CNAME__field__bytes size" a field; csharp_layout_test.sh compares them with the C compiler's.
using System;
using System.Reflection;
using System.Runtime.InteropServices;

static class RecordLayout
{
    // The bytes a field takes in the unmanaged record (padding after it not counted).
    static int Bytes(FieldInfo field)
    {
        var marshal = (MarshalAsAttribute)Attribute.GetCustomAttribute(field, typeof(MarshalAsAttribute));
        if (marshal != null && marshal.Value == UnmanagedType.Bool) return 4;
        if (marshal != null && marshal.Value == UnmanagedType.ByValArray)
            return marshal.SizeConst * Marshal.SizeOf(field.FieldType.GetElementType());
        if (marshal != null && marshal.Value == UnmanagedType.ByValTStr) return marshal.SizeConst * 2;
        return Marshal.SizeOf(field.FieldType);
    }

    static void Print(Type type, string cName)
    {
        Console.WriteLine("{0}__size {1}", cName, Marshal.SizeOf(type));
        foreach (FieldInfo field in type.GetFields(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance))
        {
            Console.WriteLine("{0}__{1} {2}", cName, field.Name, Marshal.OffsetOf(type, field.Name).ToInt32());
            Console.WriteLine("{0}__{1}__bytes {2}", cName, field.Name, Bytes(field));
        }
    }

    static void Main()
    {
        Print(typeof(ZrvPelorin.SdkInit), "ZRV_SDK_INIT");
        Print(typeof(ZrvPelorin.AcceptedResult), "ZRV_ACCEPTED_RESULT");
        Print(typeof(ZrvPelorin.LaunchInputs), "ZRV_LAUNCH_INPUTS");
    }
}
