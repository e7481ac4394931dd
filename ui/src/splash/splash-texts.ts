// What the splash page says for each start-up status and each kind of start-up error.
import type { ApplicationInitError, SplashScreenStatus } from "../bindings/generated";

export function statusLine(status: SplashScreenStatus): string {
  switch (status.status) {
    case "initDatabase":
      return "Initializing Database...";
    case "initModel":
      return "Initializing Models...";
    case "empty":
    case "launching":
      return "";
  }
}

export function initErrorText(error: ApplicationInitError): string {
  switch (error.type) {
    case "db":
      return `An error occurred in the application database: ${error.message}`;
    case "io":
      return `An error occurred in file io: ${error.message}`;
    case "frameworkRuntime":
      return "An error occurred in the application framework, and the app cannot be started.";
  }
}
