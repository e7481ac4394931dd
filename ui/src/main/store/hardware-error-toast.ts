// What the operator is told about a device fault.
import type { HardwareError } from "../../bindings/generated";

export function hardwareErrorToastText(error: HardwareError): { title: string; description: string } {
  switch (error.type) {
    case "decodeFailedUtf8HardwareMessage":
      return {
        title: "Minor Teravane Hardware Error",
        description: "The device sent a message that could not be UTF8 decoded",
      };
    case "unrecognizedHardwareMessage":
      return {
        title: "Minor Teravane Hardware Error",
        description: `The device sent an unrecognized message: ${error.message}`,
      };
    case "unparsedHardwareMessage":
      return { title: "Minor Teravane Hardware Error", description: "The device sent a message that could not be parsed" };
    case "ioError":
      return { title: "Teravane Hardware Error", description: "The device experienced an IO Error" };
    case "lunetConnectionFailed":
      return { title: "Could not connect to Teravane hardware.", description: "The Lunet receiver could not be connected" };
  }
}
